// The configuration file through the real reader: where it is looked for, what parses, which
// contents are refused, and what start-up stores.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <cstdlib>

#include "engine/config.h"
#include "engine/settings.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace fs = boost::filesystem;

namespace {

// Fragments of what load_config writes when the file does not parse and when its content fails
// validation; the tests find them by substring in the captured output.
const char parse_failed[] = "提示: 配置文件解析失败";
const char content_invalid[] = "提示: 配置文件内容无效";

// Every setting is filled in; the url is relative, so the start page becomes local_static under
// the domain.
const char valid_config[] =
    R"({"site":{"url":"index.html","web":"web","virtual_domain":"http://app.local/"},)"
    R"("window_info":{"title":"t","cx":800,"cy":600}})";

// A work_dir with the executable's folder engine/ and a separate current folder.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless, the message box is one line on standard error.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        fs::create_directories(exe_folder);
        fs::create_directories(current);
        // Relative names on the command line are looked up in work/current; the old current folder
        // is kept for TearDown.
        previous = fs::current_path();
        fs::current_path(current);
        // settings_map and config are process-wide, so each test starts with them empty.
        settings_map.clear();
        config = Json::Value();
    }
    void TearDown() override { fs::current_path(previous); }

    int32_t load(const std::string& command_line) {
        // Standard error is captured around the load, so shown holds any message box text.
        testing::internal::CaptureStderr();
        const int32_t result = load_config(command_line, exe_folder.string());
        shown = testing::internal::GetCapturedStderr();
        return result;
    }

    // Declared before the two paths below, which are built from it, because members are
    // initialised in declaration order.
    scratch_folder work;
    fs::path exe_folder = work.path() / "engine";
    fs::path current = work.path() / "current";
    fs::path previous;
    std::string shown;
};

TEST_F(ConfigFileTest, StoresTheFiveSettingsOfAValidFile) {
    write_file(current / "uicfg.json", valid_config);
    ASSERT_EQ(0, load("uicfg.json"));
    EXPECT_EQ("", shown);
    // work_dir is the parent of the exe folder, and res is the command line as given.
    EXPECT_EQ(work.path().string(), settings_map["work_dir"]);
    EXPECT_EQ("uicfg.json", settings_map["res"]);
    EXPECT_EQ("web", settings_map["web"]);
    EXPECT_EQ("http://app.local/", settings_map["domain"]);
    EXPECT_EQ("http://app.local/local_static/index.html", settings_map["url"]);
    EXPECT_EQ("t", config["window_info"]["title"].asString());
}

struct located_case {
    const char* name;
    const char* command_line;
    const char* file_in_current;  // null: none
    const char* file_in_exe_folder;
    int32_t result;
    const char* res;  // the res setting, relative to the exe folder when it starts with '@'
};

// Lets GoogleTest print a failing row by its name instead of by its raw bytes.
void PrintTo(const located_case& c, std::ostream* os) { *os << c.name; }

class ConfigLocationTest : public ConfigFileTest,
                           public ::testing::WithParamInterface<located_case> {};

TEST_P(ConfigLocationTest, FindsTheFileWhereTheCommandLineSays) {
    const located_case& c = GetParam();
    if (c.file_in_current) write_file(current / c.file_in_current, valid_config);
    if (c.file_in_exe_folder) write_file(exe_folder / c.file_in_exe_folder, valid_config);
    ASSERT_EQ(c.result, load(c.command_line));
    if (c.result == 0) {
        // Rows starting with '@' name a file beside the executable, so the expected res is built
        // from exe_folder.
        const std::string res = c.res[0] == '@' ? (exe_folder / (c.res + 1)).string() : c.res;
        EXPECT_EQ(res, settings_map["res"]);
        EXPECT_EQ("", shown);
    } else {
        EXPECT_NE(std::string::npos, shown.find(parse_failed)) << shown;
        EXPECT_EQ(0u, settings_map.count("res"));
    }
}

// A name without an extension is looked up in the current folder first and then beside the
// executable, where res becomes that absolute path; a name with an extension is only looked up in
// the current folder. The command line is used whole: an empty one names the current folder, and
// quotes or blanks stay part of the name.
const located_case located_cases[] = {
    {"BareNameInCurrentFolder", "uicfg", "uicfg", "uicfg", 0, "uicfg"},
    {"BareNameOnlyBesideTheExecutable", "uicfg", nullptr, "uicfg", 0, "@uicfg"},
    {"NameWithExtensionIsNotRedirected", "uicfg.json", nullptr, "uicfg.json", -2, ""},
    {"EmptyCommandLineNamesTheFolder", "", nullptr, nullptr, -2, ""},
    {"QuotesStayInThePath", "\"uicfg.json\"", "uicfg.json", nullptr, -2, ""},
    {"BlanksAreNotSplit", "uicfg.json extra", "uicfg.json", nullptr, -2, ""},
    {"BlankInsideTheName", "my cfg.json", "my cfg.json", nullptr, 0, "my cfg.json"},
};

INSTANTIATE_TEST_SUITE_P(Paths, ConfigLocationTest, ::testing::ValuesIn(located_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What stands at the configuration's place: only a regular file, reached directly or through a
// link, is read. Anything else is refused at once: a device never ends and a FIFO blocks until a
// writer comes, so reading either would hang or swell start-up.
struct special_case {
    const char* name;
    // make builds what stands at place and uses scratch for link targets, which stay out of the
    // current folder.
    void (*make)(const fs::path& place, const fs::path& scratch);
    bool accepted;
};

void PrintTo(const special_case& c, std::ostream* os) { *os << c.name; }

class ConfigSpecialFileTest : public ConfigFileTest,
                              public ::testing::WithParamInterface<special_case> {};

// place is current/uicfg.json, the very name that is loaded; a refusal shows up as a parse
// failure, not as invalid content.
TEST_P(ConfigSpecialFileTest, ReadsOnlyRegularFiles) {
    const special_case& c = GetParam();
    c.make(current / "uicfg.json", work.path());
    const int32_t result = load("uicfg.json");
    if (c.accepted) {
        EXPECT_EQ(0, result);
        EXPECT_EQ("", shown);
    } else {
        EXPECT_EQ(-2, result);
        EXPECT_NE(std::string::npos, shown.find(parse_failed)) << shown;
    }
}

void make_fifo(const fs::path& place, const fs::path&) {
    ASSERT_EQ(0, mkfifo(place.c_str(), 0600));
}

// Only the link to a regular file is accepted; a dangling link fails just as a folder, a device or
// a FIFO does, whether reached directly or through a link.
const special_case special_cases[] = {
    {"LinkToRegularFile",
     [](const fs::path& place, const fs::path& scratch) {
         write_file(scratch / "real.json", valid_config);
         fs::create_symlink(scratch / "real.json", place);
     },
     true},
    {"LinkToDevZero",
     [](const fs::path& place, const fs::path&) { fs::create_symlink("/dev/zero", place); }, false},
    {"Fifo", make_fifo, false},
    {"LinkToFifo",
     [](const fs::path& place, const fs::path& scratch) {
         make_fifo(scratch / "pipe", scratch);
         fs::create_symlink(scratch / "pipe", place);
     },
     false},
    {"Folder", [](const fs::path& place, const fs::path&) { fs::create_directories(place); },
     false},
    {"DanglingLink",
     [](const fs::path& place, const fs::path& scratch) {
         fs::create_symlink(scratch / "missing.json", place);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ConfigSpecialFileTest, ::testing::ValuesIn(special_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct content_case {
    const char* name;
    std::string content;
    const char* message;  // null: accepted
};

void PrintTo(const content_case& c, std::ostream* os) { *os << c.name; }

class ConfigContentTest : public ConfigFileTest,
                          public ::testing::WithParamInterface<content_case> {};

TEST_P(ConfigContentTest, AcceptsOrRefusesWithTheRightMessage) {
    const content_case& c = GetParam();
    write_file(current / "uicfg.json", c.content);
    const int32_t result = load("uicfg.json");
    // An accepted file stores five settings, as the first test lists them.
    if (!c.message) {
        EXPECT_EQ(0, result);
        EXPECT_EQ("", shown);
        EXPECT_EQ(5u, settings_map.size());
        return;
    }
    EXPECT_EQ(-2, result);
    EXPECT_NE(std::string::npos, shown.find(c.message)) << shown;
    // Only work_dir is stored before the file is read.
    EXPECT_EQ(1u, settings_map.size());
}

// Minimal members that other rows combine: a window_info with nothing set, and a site with only
// its url.
const std::string window = R"("window_info":{})";
const std::string site = R"("site":{"url":"a.html"})";

// Text that is not JSON, or that nests 5000 levels, fails to parse; JSON whose root is not an
// object, or whose members are of the wrong kind, is invalid. Non-text scalars under site and
// title are read as text. cx and cy must be integers in 32-bit range: -1 and 2147483647 pass,
// 3000000000 does not. before may be plain text, but its array elements may not be objects.
const content_case content_cases[] = {
    {"Valid", valid_config, nullptr},
    {"CommentsAllowed", "// line\n{/* block */" + site + "," + window + "}", nullptr},
    {"EmptyWindowInfo", "{" + site + "," + window + "}", nullptr},
    {"NumbersAndBooleansReadAsText",
     R"({"site":{"url":"a","web":7,"virtual_domain":true},"window_info":{"title":1.5}})", nullptr},
    {"SizesInRange", R"({"site":{"url":"a"},"window_info":{"cx":-1,"cy":2147483647}})", nullptr},
    {"BeforeAsPlainText", "{" + site + "," + window + R"(,"before":"x"})", nullptr},
    {"EmptyFile", "", parse_failed},
    {"OnlyBlanks", " \n\t", parse_failed},
    {"SyntaxError", "{" + site + "," + window, parse_failed},
    {"NestingTooDeep", std::string(5000, '[') + std::string(5000, ']'), parse_failed},
    {"Null", "null", content_invalid},
    {"RootArray", "[1,2]", content_invalid},
    {"RootText", "\"site\"", content_invalid},
    {"SiteIsText", R"({"site":"a.html",)" + window + "}", content_invalid},
    {"UrlIsNumber", R"({"site":{"url":5},)" + window + "}", content_invalid},
    {"UrlMissing", R"({"site":{},)" + window + "}", content_invalid},
    {"WindowInfoMissing", "{" + site + "}", content_invalid},
    {"WindowInfoArray", "{" + site + R"(,"window_info":[]})", content_invalid},
    {"WebIsObject", R"({"site":{"url":"a","web":{}},)" + window + "}", content_invalid},
    {"DomainIsArray", R"({"site":{"url":"a","virtual_domain":[]},)" + window + "}",
     content_invalid},
    {"TitleIsArray", "{" + site + R"(,"window_info":{"title":[1]}})", content_invalid},
    {"WidthIsText", "{" + site + R"(,"window_info":{"cx":"800"}})", content_invalid},
    {"HeightOutOfRange", "{" + site + R"(,"window_info":{"cy":3000000000}})", content_invalid},
    {"BeforeElementIsObject", "{" + site + "," + window + R"(,"before":["a",{}]})",
     content_invalid},
};

INSTANTIATE_TEST_SUITE_P(Contents, ConfigContentTest, ::testing::ValuesIn(content_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// When both url and window_info are wrong, the url error is the one reported, so validation checks
// url first and stops at the first fault.
TEST(ValidateConfigTest, TestsUrlBeforeWindowInfo) {
    Json::Reader reader;
    Json::Value value;
    ASSERT_TRUE(reader.parse(R"({"site":{"url":1},"window_info":1})", value));
    EXPECT_EQ(config_url_not_text, validate_config(value));
    ASSERT_TRUE(reader.parse(R"({"site":{"url":"a"},"window_info":1})", value));
    EXPECT_EQ(config_window_not_object, validate_config(value));
    ASSERT_TRUE(reader.parse(R"({"site":{"url":"a"},"window_info":{}})", value));
    EXPECT_EQ(config_ok, validate_config(value));
}

}  // namespace
