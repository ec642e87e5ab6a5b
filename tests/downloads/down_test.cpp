// The "net" module's "down" against a real HTTP server on 127.0.0.1, observed through the
// messages it posts to a window owned by the test thread. The test executable lives in
// <tree>/engine, so work_dir is <tree>, as for the engine itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/file.h>
#include <unistd.h>
#include <windows.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "engine/api/api_net.h"
#include "engine/api/download_task.h"
#include "engine/window_messages.h"
#include "tests/downloads/http_server.h"
#include "veskin.h"

namespace fs = boost::filesystem;

namespace {

// The three fields that until_complete keeps of each download message it takes off the queue.
struct posted {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// The reply while a download is already running; its status text is UTF-8 written as escapes. Like
// the other replies from down here, it ends in a newline, unlike the func-mismatch reply.
const char busy_reply[] =
    "{\"status\":\"\xe5\xbd\x93\xe5\x89\x8d\xe5\xb7\xb1\xe6\x9c\x89\xe4\xb8\x8b\xe8\xbd\xbd\xe4\xbb"
    "\xbb\xe5\x8a\xa1\"}\n";
const char success_reply[] = "{\"status\":\"success\"}\n";

// Reads the executable's path from the /proc/self/exe link and climbs two levels.
fs::path work_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// until_complete takes messages off the queue without dispatching them, so this procedure only
// gives default handling to whatever reaches it otherwise.
LRESULT CALLBACK observer_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// A function-local static: one server, started on first use and shared by every test in the
// process.
http_server& server() {
    static http_server shared;
    return shared;
}

class down_module : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = observer_procedure;
        wc.lpszClassName = "download_observer";
        RegisterClassExA(&wc);  // a second registration in the same process is refused; fine
        window = CreateWindowExA(0, "download_observer", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // The module posts its progress and completion messages to this window, so they land in
        // the test thread's queue.
        module.set_window(window);
        // A folder of this test's own: the tests of this suite may run side by side.
        folder = "dl-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(getpid());
        // Parameterised test names contain '/', which would make the folder two levels deep;
        // flattening keeps it to one.
        for (char& c : folder) {
            if (c == '/') c = '_';
        }
    }

    void TearDown() override {
        boost::system::error_code ignored;
        // Errors are ignored, so teardown also works when no folder was made.
        fs::remove_all(work_dir() / folder, ignored);
        if (window != nullptr) DestroyWindow(window);
    }

    // Builds the request field by field, so link and save_to are always text here.
    std::string down(const std::string& link, const std::string& save_to) {
        Json::Value request;
        request["mod"] = "net";
        request["func"] = "down";
        request["link"] = link;
        request["save_to"] = save_to;
        return module.call("net", "down", request);
    }

    std::string call_text(const std::string& text) {
        Json::Value request;
        // A parse failure leaves request null, and func then defaults to empty, so malformed text
        // still reaches the module's own func check.
        Json::Reader().parse(text, request);
        return module.call("net", request.get("func", "").asString(), request);
    }

    // The download messages that reach the window until MSG_DOWN_COMPLETE, or until timeout.
    std::vector<posted> until_complete(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        std::vector<posted> seen;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            MSG msg;
            // PeekMessageA does not wait, so an empty queue is polled every 2 ms until the
            // deadline.
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // Messages for other windows, and messages of other kinds for this one, are taken off
            // the queue and dropped.
            if (msg.hwnd != window) continue;
            if (msg.message == MSG_DOWN_PROCESS || msg.message == MSG_DOWN_COMPLETE) {
                seen.push_back(posted{msg.message, msg.wParam, msg.lParam});
            }
            // Stopping at the first completion leaves the messages of any later download queued
            // for the next call.
            if (msg.message == MSG_DOWN_COMPLETE) break;
        }
        return seen;
    }

    // The completion message's (wParam, lParam), or (-1, -1) when none came.
    static std::pair<long, long> completion(const std::vector<posted>& seen) {
        if (seen.empty() || seen.back().message != MSG_DOWN_COMPLETE) return {-1, -1};
        return {static_cast<long>(seen.back().wparam), static_cast<long>(seen.back().lparam)};
    }

    // Paths inside the test's own folder below work_dir; local("") is that folder itself.
    fs::path local(const std::string& relative) const { return work_dir() / folder / relative; }

    api_net module;
    HWND window = nullptr;
    std::string folder;
};

struct refusal_case {
    const char* name;
    // request is raw JSON text handed to call_text; reply is the exact text the module must
    // return.
    std::string request;  // JSON text
    std::string reply;
};

void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.name; }

// Requests refused before anything is fetched or written.
const refusal_case refusals[] = {
    refusal_case{"other_func", R"({"mod":"net","func":"up"})", R"({"status":"func not match"})"},
    refusal_case{"func_case_differs", R"({"mod":"net","func":"Down"})",
                 R"({"status":"func not match"})"},
    refusal_case{"link_missing", R"({"mod":"net","func":"down","save_to":"t"})",
                 "{\"status\":\"link is not an http or https URL\"}\n"},
    refusal_case{"link_array", R"({"mod":"net","func":"down","link":["http://a/b"]})",
                 "{\"status\":\"link is not text\"}\n"},
    refusal_case{"save_to_object",
                 R"({"mod":"net","func":"down","link":"http://a/b","save_to":{"a":1}})",
                 "{\"status\":\"save_to is not text\"}\n"},
    refusal_case{"file_scheme", R"({"mod":"net","func":"down","link":"file:///etc/hostname"})",
                 "{\"status\":\"link is not an http or https URL\"}\n"},
    refusal_case{"ftp_scheme", R"({"mod":"net","func":"down","link":"ftp://127.0.0.1/a"})",
                 "{\"status\":\"link is not an http or https URL\"}\n"},
    refusal_case{"link_ends_in_slash", R"({"mod":"net","func":"down","link":"http://a/b/"})",
                 "{\"status\":\"link names no file\"}\n"},
    refusal_case{"link_ends_in_backslash", R"({"mod":"net","func":"down","link":"http://a/b\\"})",
                 "{\"status\":\"link names no file\"}\n"},
    refusal_case{"link_ends_in_dots", R"({"mod":"net","func":"down","link":"http://a/.."})",
                 "{\"status\":\"link names no file\"}\n"},
    // U+1002E and U+1002F come out of the narrow conversion as '.' and '/'.
    refusal_case{"link_name_converts_to_dots",
                 "{\"mod\":\"net\",\"func\":\"down\",\"link\":\"http://a/"
                 "\xf0\x90\x80\xae\xf0\x90\x80\xae\"}",
                 "{\"status\":\"link names no file\"}\n"},
    refusal_case{"link_name_converts_to_a_path",
                 "{\"mod\":\"net\",\"func\":\"down\",\"link\":\"http://a/"
                 "\xf0\x90\x80\xae\xf0\x90\x80\xae\xf0\x90\x80\xaf"
                 "escaped\"}",
                 "{\"status\":\"link names no file\"}\n"},
    refusal_case{"save_to_climbs_out",
                 R"({"mod":"net","func":"down","link":"http://a/b","save_to":"../out"})",
                 "{\"status\":\"save_to is not a folder below the install folder\"}\n"},
    refusal_case{"save_to_climbs_out_midway",
                 R"({"mod":"net","func":"down","link":"http://a/b","save_to":"t\\..\\..\\o"})",
                 "{\"status\":\"save_to is not a folder below the install folder\"}\n"},
    refusal_case{"save_to_converts_to_dots",
                 "{\"mod\":\"net\",\"func\":\"down\",\"link\":\"http://a/b\",\"save_to\":\""
                 "\xf0\x90\x80\xae\xf0\x90\x80\xae\"}",
                 "{\"status\":\"save_to is not a folder below the install folder\"}\n"},
    refusal_case{"save_to_with_nul",
                 R"({"mod":"net","func":"down","link":"http://a/b","save_to":"t\u0000/../.."})",
                 "{\"status\":\"save_to is not a folder below the install folder\"}\n"},
};

class down_refusal : public down_module, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(down_refusal, AnsweredAtOnce) { EXPECT_EQ(call_text(GetParam().request), GetParam().reply); }

INSTANTIATE_TEST_SUITE_P(cases, down_refusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<refusal_case>& info) {
                             return info.param.name;
                         });

// None of the refused requests was admitted: the one download slot is still free for a proper
// request, which is the only one to report.
TEST_F(down_module, RefusalsQueueNothing) {
    // The replies are not checked here, since the parameterised suite above does that.
    for (const refusal_case& refusal : refusals) call_text(refusal.request);
    ASSERT_EQ(down(server().url("/file/10/after.bin"), folder), success_reply);
    // (1, 0) is the completion of a successful download: wParam 1, lParam 0.
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    EXPECT_EQ(list_folder((work_dir() / folder).string()), "after.bin");
}

TEST_F(down_module, SavesIntoNewFoldersWithProgress) {
    // Both '/' and '\\' separate folders in save_to: the file lands in sub/deeper, and both
    // folders are made.
    ASSERT_EQ(down(server().url("/file/300000/data.bin"), folder + "/sub\\deeper"), success_reply);
    const std::vector<posted> seen = until_complete();
    ASSERT_EQ(completion(seen), std::make_pair(1L, 0L));
    ASSERT_GE(seen.size(), 2u);
    // Every message except the last is a progress message, and wParam never falls from one to the
    // next.
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].message, static_cast<UINT>(MSG_DOWN_PROCESS));
        if (i > 0) {
            EXPECT_GE(seen[i].wparam, seen[i - 1].wparam);
        }
    }
    // The last progress message reports the full 300000 bytes in both parameters.
    const posted& last_progress = seen[seen.size() - 2];
    EXPECT_EQ(last_progress.wparam, 300000u);
    EXPECT_EQ(last_progress.lparam, 300000);
    EXPECT_TRUE(file_holds_pattern(local("sub/deeper/data.bin").string(), 300000));
}

TEST_F(down_module, EmptySaveToSavesInWorkDir) {
    // The name is built from the test's own folder so that side-by-side runs do not collide; the
    // file is removed here because TearDown removes only that folder.
    const std::string name = folder + ".bin";
    ASSERT_EQ(down(server().url("/file/77/" + name), ""), success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    EXPECT_TRUE(file_holds_pattern((work_dir() / name).string(), 77));
    fs::remove(work_dir() / name);
}

struct failure_case {
    const char* name;
    std::string path;  // on the test server; its last element names the file
    long result;       // lParam of MSG_DOWN_COMPLETE
};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.name; }

class down_failure : public down_module, public ::testing::WithParamInterface<failure_case> {};

TEST_P(down_failure, ReportedAndNoFileOfThatNameRemains) {
    // A file from before is deleted even though the new download then fails.
    fs::create_directories(local(""));
    // old.bin is also the name the download saves under.
    std::ofstream(local("old.bin").string()) << "from before";
    ASSERT_EQ(down(server().url(GetParam().path), folder), success_reply);
    // A failure completes with wParam 0 and, as lParam, the HTTP status or an error code.
    EXPECT_EQ(completion(until_complete()), std::make_pair(0L, GetParam().result));
    // Neither the old file nor any part of the failed one remains.
    EXPECT_EQ(list_folder(local("").string()), "");
}

// The two HTTP failures pass their status through; a body shorter than announced ends with the
// partial-file error.
INSTANTIATE_TEST_SUITE_P(cases, down_failure,
                         ::testing::Values(failure_case{"not_found", "/missing/old.bin", 404},
                                           failure_case{"server_error", "/status/500/old.bin", 500},
                                           failure_case{"body_cut_short", "/cut/100000/old.bin",
                                                        VESKIN_ERROR_PARTIAL_FILE}),
                         [](const ::testing::TestParamInfo<failure_case>& info) {
                             return info.param.name;
                         });

TEST_F(down_module, SecondRequestWhileBusyIsRefusedThenGateOpens) {
    // The first file is served slowly, so it is still running when the second request comes. That
    // request is refused with busy_reply and its file is never saved, while a request made after
    // completion is admitted.
    ASSERT_EQ(down(server().url("/slow/100000/1500/first.bin"), folder), success_reply);
    EXPECT_EQ(down(server().url("/file/10/second.bin"), folder), busy_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    ASSERT_EQ(down(server().url("/file/10/third.bin"), folder), success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    EXPECT_EQ(list_folder(local("").string()), "first.bin third.bin");
}

// However an admitted download ends, it writes nothing out of work_dir, and the slot is free
// again for the next one.
struct ending_case {
    const char* name;
    // Prepares the test's folder (local) before the download; outside lies out of work_dir.
    void (*prepare)(const fs::path& local, const fs::path& outside);
    const char* path;     // on the test server
    const char* save_to;  // below the test's folder
    std::pair<long, long> completion;
};

void PrintTo(const ending_case& c, std::ostream* out) { *out << c.name; }

void nothing_to_prepare(const fs::path&, const fs::path&) {}

// save_to starts with '/' and is appended to the test's folder; the two rows that fail end with
// the write error and make nothing outside.
const ending_case endings[] = {
    {"success", nothing_to_prepare, "/file/10/a.bin", "", {1L, 0L}},
    {"http_failure", nothing_to_prepare, "/missing/a.bin", "", {0L, 404L}},
    // A local file that could not be prepared: the folder is a link out of work_dir.
    {"save_to_through_a_link_out",
     [](const fs::path& local, const fs::path& outside) {
         fs::create_directories(local);
         // escape points at the outside folder, so the save_to folder/escape/new would lead out of
         // work_dir through the link.
         fs::create_directory_symlink(outside, local / "escape");
     },
     "/file/10/a.bin",
     "/escape/new",
     {0L, long{VESKIN_ERROR_WRITE}}},
    // ... or a file stands where a folder must be made.
    {"file_in_the_way_of_the_folder",
     [](const fs::path& local, const fs::path&) {
         fs::create_directories(local);
         std::ofstream((local / "plain").string()) << "a file, not a folder";
     },
     "/file/10/a.bin",
     "/plain/below",
     {0L, long{VESKIN_ERROR_WRITE}}},
};

class down_ending : public down_module, public ::testing::WithParamInterface<ending_case> {};

TEST_P(down_ending, OpensTheGate) {
    scratch_folder outside;
    // outside is a separate scratch folder out of work_dir, and the download must leave it empty.
    GetParam().prepare(local(""), outside.path());
    ASSERT_EQ(down(server().url(GetParam().path), folder + GetParam().save_to), success_reply);
    EXPECT_EQ(completion(until_complete()), GetParam().completion);
    EXPECT_EQ(list_folder(outside.path().string()), "");  // not even through a link
    // A second download that succeeds shows the slot was freed, however the first one ended.
    ASSERT_EQ(down(server().url("/file/5/b.bin"), folder), success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
}

INSTANTIATE_TEST_SUITE_P(cases, down_ending, ::testing::ValuesIn(endings),
                         [](const ::testing::TestParamInfo<ending_case>& info) {
                             return info.param.name;
                         });

TEST_F(down_module, LinkInTheFilesPlaceIsReplacedNotFollowed) {
    scratch_folder outside;
    const std::string victim = outside.file("victim.txt");
    std::ofstream(victim) << "must stay";
    fs::create_directories(local(""));
    // a.bin is a link to a file out of work_dir; the download must replace the link itself and
    // leave the target's text as it was.
    fs::create_symlink(victim, local("a.bin"));
    ASSERT_EQ(down(server().url("/file/10/a.bin"), folder), success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    EXPECT_FALSE(fs::is_symlink(local("a.bin")));
    EXPECT_TRUE(file_holds_pattern(local("a.bin").string(), 10));
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "must stay");
}

TEST_F(down_module, FolderInTheFilesPlaceIsKept) {
    // A folder with content in the file's place is kept, and the download ends with the write
    // error; an empty one is replaced, as the next test shows.
    fs::create_directories(local("a.bin/inner"));
    ASSERT_EQ(down(server().url("/file/10/a.bin"), folder), success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(0L, long{VESKIN_ERROR_WRITE}));
    EXPECT_TRUE(fs::is_directory(local("a.bin/inner")));
}

TEST_F(down_module, EmptyFolderInTheFilesPlaceIsReplaced) {
    fs::create_directories(local("a.bin"));
    ASSERT_EQ(down(server().url("/file/10/a.bin"), folder), success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    EXPECT_TRUE(file_holds_pattern(local("a.bin").string(), 10));
}

// A killed engine leaves its temporary file behind; the next download into the same folder
// removes such files, but only names of its own making, and none that a running download holds.
TEST_F(down_module, LeftoverTemporaryFilesOfKilledDownloadsGo) {
    // A folder named like a leftover must stay, since only files are removed.
    fs::create_directories(local(".veskin-Dir123"));
    // Of these names, only the two made of the shared prefix plus exactly six letters or digits,
    // Ab3xYz and 000000, are expected to go. Seven characters, a name without the leading dot, a
    // dot inside the name, the folder, the link and the locked file all stay.
    for (const char* name : {".veskin-Ab3xYz", ".veskin-000000", ".veskin-Ab3xYzz", "veskin-Ab3xYz",
                             ".veskin-Held42", ".veskin-ab.xyz"}) {
        std::ofstream(local(name).string()) << "left";
    }
    // A link with a leftover's name also stays; its target a.bin does not exist yet.
    fs::create_symlink(local("a.bin"), local(".veskin-Link12"));
    // A download still running, in this process or another, holds its file locked.
    const int held = open(local(".veskin-Held42").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The exclusive flock stands for a download still writing; it is held until the download
    // completes and is released by close.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(down(server().url("/file/10/a.bin"), folder), success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    close(held);
    EXPECT_EQ(list_folder(local("").string()),
              ".veskin-Ab3xYzz .veskin-Dir123 .veskin-Held42 .veskin-Link12 .veskin-ab.xyz a.bin "
              "veskin-Ab3xYz");
}

// A save_to that no real folder tree could hold is refused before anything is made or queued:
// it must not hold the download slot while thousands of folders are made one by one.
struct limit_case {
    const char* name;
    std::string save_to;  // below the test's folder
    std::string file_name;
    bool admitted;
};

void PrintTo(const limit_case& c, std::ostream* out) { *out << c.name; }

class down_limits : public down_module, public ::testing::WithParamInterface<limit_case> {};

std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST_P(down_limits, RefusesTargetsNoFolderTreeHolds) {
    const limit_case& c = GetParam();
    const std::string reply =
        down(server().url("/file/10/" + c.file_name), folder + "/" + c.save_to);
    // A refused save_to makes nothing, not even the test's own folder, which SetUp does not
    // create.
    if (!c.admitted) {
        EXPECT_EQ(reply, "{\"status\":\"save_to is not a folder below the install folder\"}\n");
        EXPECT_FALSE(fs::exists(local("")));
        return;
    }
    ASSERT_EQ(reply, success_reply);
    EXPECT_EQ(completion(until_complete()), std::make_pair(1L, 0L));
    fs::path saved = local("");
    // Rebuilds the expected folder from save_to, skipping the '.' element that iterating a path
    // with a trailing separator yields.
    for (const fs::path& part : fs::path(c.save_to)) {
        if (part != ".") saved /= part;
    }
    EXPECT_TRUE(file_holds_pattern((saved / c.file_name).string(), 10));
}

// Lengths of save_to alone: 17 segments of 251 bytes make 4267, which is refused; 15 segments make
// 3765, and with a 255-byte file name 4020 before the work_dir prefix is added, which is refused;
// 8 segments make 2008 plus a 200-byte name, which is admitted. repeated("d/", 2100) gives
// thousands of levels and is refused at once.
INSTANTIATE_TEST_SUITE_P(
    cases, down_limits,
    ::testing::Values(limit_case{"thousands_of_levels", repeated("d/", 2100), "a.bin", false},
                      // The test's own folder is one level: 255 more make the deepest tree taken.
                      limit_case{"deepest_tree_taken", repeated("d/", 255), "a.bin", true},
                      limit_case{"one_level_deeper", repeated("d/", 256), "a.bin", false},
                      limit_case{"longer_than_the_path_limit",
                                 repeated(std::string(250, 'n') + "/", 17), "a.bin", false},
                      limit_case{"file_name_passes_the_limit",
                                 repeated(std::string(250, 'n') + "/", 15), std::string(255, 'f'),
                                 false},
                      limit_case{"long_but_within_the_limit",
                                 repeated(std::string(250, 'n') + "/", 8), std::string(200, 'f'),
                                 true}),
    [](const ::testing::TestParamInfo<limit_case>& info) { return info.param.name; });

// A 100 MiB file (100 shifted left by 20) may raise the measured memory by less than 32 MiB, so
// the body cannot be held whole in memory; the wait is raised to 300 s to allow for its size.
TEST_F(down_module, LargeFileKeepsMemoryFlat) {
    const size_t size = 100u << 20;
    const long before = peak_rss_kib();
    ASSERT_EQ(down(server().url("/file/" + std::to_string(size) + "/big.bin"), folder),
              success_reply);
    const std::vector<posted> seen = until_complete(std::chrono::seconds(300));
    EXPECT_EQ(completion(seen), std::make_pair(1L, 0L));
    const long growth_kib = peak_rss_kib() - before;
    EXPECT_LT(growth_kib, 32 * 1024) << "peak grew by " << growth_kib << " KiB";
    EXPECT_TRUE(file_holds_pattern(local("big.bin").string(), size));
}

struct progress_case {
    double first, second;
    WPARAM wparam;
    LPARAM lparam;
};

void PrintTo(const progress_case& c, std::ostream* out) { *out << c.first << ", " << c.second; }

class down_progress : public down_module, public ::testing::WithParamInterface<progress_case> {};

TEST_P(down_progress, PostedTruncatedToThirtyTwoBits) {
    // on_download_progress is called directly and returns 1; it posts to the window set in SetUp,
    // and the peek below takes only progress messages.
    EXPECT_EQ(on_download_progress(GetParam().first, GetParam().second), 1);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window, MSG_DOWN_PROCESS, MSG_DOWN_PROCESS, PM_REMOVE));
    // Only the low 32 bits are compared, so the check is the same whether WPARAM and LPARAM are 32
    // or 64 bits wide.
    EXPECT_EQ(static_cast<int32_t>(msg.wParam), static_cast<int32_t>(GetParam().wparam));
    EXPECT_EQ(static_cast<int32_t>(msg.lParam), static_cast<int32_t>(GetParam().lparam));
}

// Fractions are cut toward zero (1234.9 to 1234, 99.5 to 99), and NaN becomes 0.
INSTANTIATE_TEST_SUITE_P(
    cases, down_progress,
    ::testing::Values(progress_case{1234.9, 99.5, 1234, 99}, progress_case{0, 0, 0, 0},
                      // Over 2 GiB the value saturates rather than turning negative.
                      progress_case{3e9, 5e9, 2147483647, 2147483647},
                      progress_case{std::nan(""), 10.0, 0, 10}));

}  // namespace
