// The "win32" functions that start programs or report folders, answered by a copy of the probe
// in an install tree of the test's own, whose programs are stand-ins recording how they were
// started. The tree's folder holds a blank, as a user's install folder may.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/recording_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace fs = boost::filesystem;

namespace {

// Runs program with args and returns what it wrote to standard output.
std::string output_of(const fs::path& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        // No dialog may wait for a user, and no print may reach a real printer.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("CUPS_SERVER", "127.0.0.1:9", 1);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

class InstallTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work / "engine");
        fs::copy_file(CALL_API_PROBE, probe);
        write_recording_program(work / "tool" / "run", records.path() / "run");
        write_recording_program(work / "tool" / "7z", records.path() / "7z");
        write_recording_program(work / "update" / "updater", records.path() / "updater");
    }

    std::string call(const std::string& request, std::vector<std::string> settings = {}) {
        settings.push_back(request);
        return output_of(probe, settings);
    }

    bool started(const char* name) {
        return wait_for_file(records.path() / (std::string(name) + ".cwd"));
    }
    // A stand-in that was not started leaves no record; started ones record within moments.
    bool not_started(const char* name) {
        return !wait_for_file(records.path() / (std::string(name) + ".cwd"), 500);
    }
    std::string args_of(const char* name) {
        return read_file(records.path() / (std::string(name) + ".args"));
    }
    std::string cwd_of(const char* name) {
        return read_file(records.path() / (std::string(name) + ".cwd"));
    }

    scratch_folder root;
    scratch_folder records;
    fs::path work = root.path() / "install dir";
    fs::path probe = work / "engine" / "call_api_probe";
};

struct loader_case {
    const char* name;
    const char* request;
    const char* args;
};

void PrintTo(const loader_case& c, std::ostream* os) { *os << c.name; }

class UploaderEngineTest : public InstallTreeTest,
                           public ::testing::WithParamInterface<loader_case> {};

TEST_P(UploaderEngineTest, StartsTheLoaderInTool) {
    EXPECT_EQ("{\"hret\":0,\"status\":\"success\"}\n", call(GetParam().request));
    ASSERT_TRUE(started("run"));
    EXPECT_EQ(GetParam().args, args_of("run"));
    EXPECT_EQ((work / "tool").string() + "\n", cwd_of("run"));
}

INSTANTIATE_TEST_SUITE_P(
    Restart, UploaderEngineTest,
    ::testing::Values(
        loader_case{"Restart", R"({"mod":"win32","func":"uploader_engine","is_restart":true})", ""},
        loader_case{"NoRestart", R"({"mod":"win32","func":"uploader_engine","is_restart":false})",
                    "-q\n"},
        loader_case{"Zero", R"({"mod":"win32","func":"uploader_engine","is_restart":0})", "-q\n"},
        loader_case{"One", R"({"mod":"win32","func":"uploader_engine","is_restart":1})", ""},
        loader_case{"Missing", R"({"mod":"win32","func":"uploader_engine"})", "-q\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTreeTest, UploaderEngineReportsAMissingLoader) {
    fs::remove(work / "tool" / "run");
    EXPECT_EQ("{\"hret\":2,\"status\":\"success\"}\n",
              call(R"({"mod":"win32","func":"uploader_engine","is_restart":true})"));
}

TEST_F(InstallTreeTest, UnzipExtractsIntoWorkDirWithFourArguments) {
    EXPECT_EQ("{\"status\":\"ok\"}",
              call(R"({"mod":"win32","func":"unzip","file":"tmp/engine.zip"})"));
    ASSERT_TRUE(started("7z"));
    EXPECT_EQ("x\n" + (work / "tmp" / "engine.zip").string() + "\n-o" + work.string() + "\n-aoa\n",
              args_of("7z"));
    EXPECT_EQ((work / "tool").string() + "\n", cwd_of("7z"));
}

struct archive_case {
    const char* name;
    std::string file;     // the request's "file"
    std::string archive;  // the archive 7-Zip receives, relative to work_dir
};

void PrintTo(const archive_case& c, std::ostream* os) { *os << c.name; }

class UnzipArchiveTest : public InstallTreeTest,
                         public ::testing::WithParamInterface<archive_case> {};

// Whatever "file" holds, 7-Zip receives one archive below work_dir and no switch of the page's.
TEST_P(UnzipArchiveTest, PassesTheNameAsOneArgument) {
    Json::Value request;
    request["mod"] = "win32";
    request["func"] = "unzip";
    request["file"] = GetParam().file;
    EXPECT_EQ("{\"status\":\"ok\"}", call(Json::FastWriter().write(request)));
    ASSERT_TRUE(started("7z"));
    EXPECT_EQ("x\n" + (work / GetParam().archive).string() + "\n-o" + work.string() + "\n-aoa\n",
              args_of("7z"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnzipArchiveTest,
    ::testing::Values(archive_case{"Switches", "a.zip -p1 -o/tmp", "a.zip -p1 -o/tmp"},
                      archive_case{"Quotes", "a\" -o/tmp \"b.zip", "a\" -o/tmp \"b.zip"},
                      archive_case{"BackslashesSeparate", "a\\\\\" b\\", "a/\" b"},
                      archive_case{"WindowsSeparators", "tmp\\engine.zip", "tmp/engine.zip"},
                      archive_case{"ChineseNameInUtf8", "tmp/\xE5\xBC\x95\xE6\x93\x8E.zip",
                                   "tmp/\xE5\xBC\x95\xE6\x93\x8E.zip"},
                      archive_case{"LeadingDash", "-ao.zip", "-ao.zip"},
                      archive_case{"AbsoluteIsAppended", "/tmp/x.zip", "tmp/x.zip"},
                      archive_case{"DotsInside", "tmp/../pkg.zip", "pkg.zip"}),
    [](const auto& info) { return std::string(info.param.name); });

class UnzipRefusedTest : public InstallTreeTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(UnzipRefusedTest, StartsNothingForAnArchiveOutsideWorkDir) {
    fs::create_directories(work / "tmp");
    fs::create_symlink(root.path(), work / "tmp" / "out");
    Json::Value request;
    request["mod"] = "win32";
    request["func"] = "unzip";
    if (*GetParam()) request["file"] = GetParam();
    EXPECT_EQ("{\"status\":\"file not below work_dir\"}", call(Json::FastWriter().write(request)));
    EXPECT_TRUE(not_started("7z"));
}

INSTANTIATE_TEST_SUITE_P(Names, UnzipRefusedTest,
                         ::testing::Values("", ".", "../x.zip", "tmp/../../x.zip", "tmp/out/x.zip",
                                           "a/b/../../../x.zip"));

// 7-Zip expands '*' and '?' in an archive name, so a pattern could reach an archive that the
// check never saw (through a link it refused, say). Whether the page writes the wildcard, a
// character GBK cannot hold turns into one, or the resolved name holds one, nothing starts.
class UnzipWildcardTest : public InstallTreeTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(UnzipWildcardTest, StartsNothingForANameWithAWildcard) {
    fs::create_directories(work / "tmp");
    fs::create_symlink(root.path(), work / "tmp" / "lnk.zip");
    write_file(work / "tmp" / "a?b.zip", "PK");
    fs::create_symlink(work / "tmp" / "a?b.zip", work / "tmp" / "plain.zip");
    Json::Value request;
    request["mod"] = "win32";
    request["func"] = "unzip";
    request["file"] = GetParam();
    EXPECT_EQ("{\"status\":\"file holds a wildcard\"}", call(Json::FastWriter().write(request)));
    EXPECT_TRUE(not_started("7z"));
}

INSTANTIATE_TEST_SUITE_P(Names, UnzipWildcardTest,
                         ::testing::Values("tmp/*.zip", "tmp/lnk.zi?", "*", "tmp\\?\\x.zip",
                                           "tmp/\xF0\x9F\x98\x80.zip", "tmp/plain.zip"));

TEST_F(InstallTreeTest, UpdateStartsTheUpdaterInItsFolder) {
    EXPECT_EQ("{\"status\":\"success\"}",
              call(R"({"mod":"win32","func":"update"})", {"work_dir=" + work.string()}));
    ASSERT_TRUE(started("updater"));
    EXPECT_EQ("", args_of("updater"));
    EXPECT_EQ((work / "update").string() + "\n", cwd_of("updater"));
}

TEST_F(InstallTreeTest, UpdateAnswersSuccessWithoutUpdater) {
    fs::remove(work / "update" / "updater");
    EXPECT_EQ("{\"status\":\"success\"}",
              call(R"({"mod":"win32","func":"update"})", {"work_dir=" + work.string()}));
}

TEST_F(InstallTreeTest, PrintAnswersAtOnce) {
    EXPECT_EQ("{\"status\":\"success\"}", call(R"({"mod":"win32","func":"print","src":"<p>x"})"));
}

struct web_path_case {
    const char* name;
    std::string web;   // the web setting (UTF-8 here; the probe stores it as GBK)
    std::string data;  // the reply's data after work_dir, as JSON text
};

void PrintTo(const web_path_case& c, std::ostream* os) { *os << c.name; }

class WebPathTest : public InstallTreeTest, public ::testing::WithParamInterface<web_path_case> {};

TEST_P(WebPathTest, ReportsTheWebFolderAsJsonText) {
    EXPECT_EQ("{\"status\":\"success\", \"data\":\"" + work.string() + GetParam().data + "\"}",
              call(R"({"mod":"win32","func":"web_path"})", {"web=" + GetParam().web}));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WebPathTest,
    ::testing::Values(web_path_case{"Plain", "web", "/web"}, web_path_case{"Empty", "", ""},
                      web_path_case{"Chinese", "网页", "/网页"},
                      // GBK writes this character with a backslash as its second byte.
                      web_path_case{"TrailByteIsBackslash", "乗", "/乗"},
                      web_path_case{"Quote", "a\"b", "/a\\\"b"},
                      web_path_case{"Backslash", "a\\b", "/a\\\\b"},
                      web_path_case{"ControlCharacter", "a\tb", "/a\\u0009b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
