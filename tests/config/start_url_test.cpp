// The start page that start-up derives from site.url.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "engine/config.h"
#include "engine/settings.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace fs = boost::filesystem;

namespace {

struct start_url_case {
    const char* name;
    const char* url;
    const char* expected;
};

void PrintTo(const start_url_case& c, std::ostream* os) { *os << c.name; }

class StartUrlTest : public ::testing::TestWithParam<start_url_case> {
protected:
    // The current folder becomes a scratch folder holding page.html as a file and folder.html as a
    // folder, against which make_start_url checks relative names; the domain setting is the prefix
    // for the local cases.
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(current.path());
        write_file(current.path() / "page.html", "<p>");
        fs::create_directories(current.path() / "folder.html");
        settings_map.clear();
        settings_map["domain"] = "http://app.local/";
    }
    // Puts back the current folder changed in SetUp.
    void TearDown() override { fs::current_path(previous); }

    scratch_folder current;
    fs::path previous;
};

TEST_P(StartUrlTest, ChoosesTheRightRoad) {
    EXPECT_EQ(GetParam().expected, make_start_url(GetParam().url));
}

const start_url_case start_url_cases[] = {
    {"HttpAsItIs", "http://example.test/a?b", "http://example.test/a?b"},
    {"HttpInCapitals", "HTTP://Example.test/", "HTTP://Example.test/"},
    {"HttpsAsItIs", "https://example.test/", "https://example.test/"},
    {"ExistingFile", "page.html", "file://page.html"},
    {"MissingFile", "missing.html", "http://app.local/local_static/missing.html"},
    {"FolderIsNoFile", "folder.html", "http://app.local/local_static/folder.html"},
    {"Empty", "", "http://app.local/local_static/"},
    {"OtherScheme", "ftp://example.test/", "http://app.local/local_static/ftp://example.test/"},
};

INSTANTIATE_TEST_SUITE_P(Urls, StartUrlTest, ::testing::ValuesIn(start_url_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
