// The download library against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "tests/downloads/http_server.h"
#include "veskin.h"

namespace {

// The callback has no user argument, so the calls are collected here.
std::mutex progress_lock;
std::vector<std::pair<double, double>> progress_calls;

// Returns 1 on every call; each recorded pair is (received, expected) as the library reports them.
int32_t record_progress(double received, double expected) {
    std::lock_guard<std::mutex> hold(progress_lock);
    progress_calls.emplace_back(received, expected);
    return 1;
}

class veskin_download : public ::testing::Test {
protected:
    // progress_calls outlives each test, so it is emptied before every one; the progress tests
    // read it only after their own download.
    void SetUp() override {
        std::lock_guard<std::mutex> hold(progress_lock);
        progress_calls.clear();
    }

    int32_t download(const std::string& url, int32_t idle_ms = 60000) {
        const int32_t handle = httpCreateHandle(0, 0, 0);
        EXPECT_NE(handle, 0);
        return httpDownFile(handle, url.c_str(), target().c_str(), record_progress, idle_ms);
    }

    std::string target() const { return folder.file("saved.bin"); }
    bool target_exists() const { return boost::filesystem::exists(target()); }

    // A function-local static: one fixture process serves every test in the run, started on the
    // first call and stopped at program exit.
    static http_server& server() {
        static http_server shared;
        return shared;
    }

    // Each test gets its own scratch_folder, so list_folder sees only what that test's download
    // left there.
    scratch_folder folder;
};

struct outcome_case {
    const char* name;
    std::string path;  // on the test server; a full URL when it has a scheme
    int32_t result;    // what httpDownFile must return
    size_t size;       // bytes of the pattern the saved file holds on success
};

// gtest prints a parameter through this overload, so failure messages show the case name instead
// of raw bytes.
void PrintTo(const outcome_case& c, std::ostream* out) { *out << c.name; }

class veskin_outcome : public veskin_download,
                       public ::testing::WithParamInterface<outcome_case> {};

TEST_P(veskin_outcome, ReturnsCodeAndLeavesOnlyAWholeFile) {
    const outcome_case& c = GetParam();
    const std::string url = c.path.find("://") == std::string::npos ? server().url(c.path) : c.path;
    EXPECT_EQ(download(url), c.result) << httpLastError(c.result);
    if (c.result == VESKIN_OK) {
        EXPECT_TRUE(file_holds_pattern(target(), c.size));
        // Only saved.bin may remain, so any temporary file used while downloading must be gone
        // after success too.
        EXPECT_EQ(list_folder(folder.path().string()), "saved.bin");
    } else {
        // Neither the target nor the temporary file stays behind.
        EXPECT_EQ(list_folder(folder.path().string()), "");
    }
}

// The name lambda turns each case's name into the test's suffix, so cases must keep unique names
// that are valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    cases, veskin_outcome,
    ::testing::Values(
        outcome_case{"length_known", "/file/300000", VESKIN_OK, 300000},
        outcome_case{"chunked", "/chunked/70000", VESKIN_OK, 70000},
        outcome_case{"empty_body", "/file/0", VESKIN_OK, 0},
        outcome_case{"redirect_followed", "/redirect//file/1000", VESKIN_OK, 1000},
        outcome_case{"not_found", "/nothing/here", 404, 0},
        outcome_case{"server_error", "/status/503", 503, 0},
        outcome_case{"redirect_without_location", "/status/302", 302, 0},
        outcome_case{"body_cut_short", "/cut/200000", VESKIN_ERROR_PARTIAL_FILE, 0},
        outcome_case{"redirect_to_file_scheme", "/redirect/file:///etc/hostname",
                     VESKIN_ERROR_UNSUPPORTED_PROTOCOL, 0},
        outcome_case{"file_scheme", "file:///etc/hostname", VESKIN_ERROR_UNSUPPORTED_PROTOCOL, 0},
        outcome_case{"ftp_scheme", "ftp://127.0.0.1/x", VESKIN_ERROR_UNSUPPORTED_PROTOCOL, 0},
        outcome_case{"nothing_listening", "http://127.0.0.1:1/x", 7, 0}),
    [](const ::testing::TestParamInfo<outcome_case>& info) { return info.param.name; });

TEST_F(veskin_download, ProgressRisesToTheFullSize) {
    ASSERT_EQ(download(server().url("/file/500000")), VESKIN_OK);
    std::lock_guard<std::mutex> hold(progress_lock);
    ASSERT_FALSE(progress_calls.empty());
    for (size_t i = 1; i < progress_calls.size(); ++i) {
        EXPECT_GE(progress_calls[i].first, progress_calls[i - 1].first);
    }
    // The last report must carry the full 500000 bytes both as received and as expected.
    EXPECT_EQ(progress_calls.back(), std::make_pair(500000.0, 500000.0));
}

TEST_F(veskin_download, ProgressExpectsZeroWhileTheSizeIsUnknown) {
    ASSERT_EQ(download(server().url("/chunked/50000")), VESKIN_OK);
    std::lock_guard<std::mutex> hold(progress_lock);
    ASSERT_FALSE(progress_calls.empty());
    // A chunked body sends no length, so every call must report 0 as the expected size while
    // received still reaches 50000.
    for (const auto& call : progress_calls) EXPECT_EQ(call.second, 0.0);
    EXPECT_EQ(progress_calls.back().first, 50000.0);
}

TEST_F(veskin_download, IdleServerFailsAfterTheIdleLimit) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(download(server().url("/stall/100000"), 300), VESKIN_ERROR_TIMEOUT);
    // The server stays silent for a minute: returning at all shows the limit fired.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // A timed-out download, like any failure, leaves the folder empty.
    EXPECT_EQ(list_folder(folder.path().string()), "");
}

TEST_F(veskin_download, SlowButSteadyServerIsNotIdle) {
    // Bytes arrive every 150 ms or so for 3 s; a 1.5 s idle limit must not cut the download.
    EXPECT_EQ(download(server().url("/slow/20000/3000"), 1500), VESKIN_OK);
    EXPECT_TRUE(file_holds_pattern(target(), 20000));
}

TEST_F(veskin_download, SuccessReplacesAnExistingFile) {
    // The temporary ofstream is destroyed at the end of this statement, so the old content is
    // written and closed before the download starts.
    std::ofstream(target()) << "older content";
    ASSERT_EQ(download(server().url("/file/1234")), VESKIN_OK);
    EXPECT_TRUE(file_holds_pattern(target(), 1234));
}

TEST_F(veskin_download, FailureLeavesAnExistingFileAlone) {
    std::ofstream(target()) << "older content";
    ASSERT_EQ(download(server().url("/cut/100000")), VESKIN_ERROR_PARTIAL_FILE);
    std::ifstream in(target());
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "older content");
    // Only the original file remains; the cut-off body left no temporary file beside it.
    EXPECT_EQ(list_folder(folder.path().string()), "saved.bin");
}

TEST_F(veskin_download, MissingFolderIsAWriteError) {
    const int32_t handle = httpCreateHandle(0, 0, 0);
    const std::string path = folder.file("absent/saved.bin");
    EXPECT_EQ(httpDownFile(handle, server().url("/file/10").c_str(), path.c_str(), nullptr, 60000),
              VESKIN_ERROR_WRITE);
    // The error text for the write failure must mention the missing folder's name.
    EXPECT_NE(std::string(httpLastError(VESKIN_ERROR_WRITE)).find("absent"), std::string::npos);
}

TEST_F(veskin_download, FolderInPlaceOfTheTargetIsKept) {
    boost::filesystem::create_directory(target());
    // A directory where the file should go is not replaced: the download fails with a write error
    // and the directory survives.
    EXPECT_EQ(download(server().url("/file/10")), VESKIN_ERROR_WRITE);
    EXPECT_TRUE(boost::filesystem::is_directory(target()));
    EXPECT_EQ(list_folder(folder.path().string()), "saved.bin");
}

TEST_F(veskin_download, NarrowPathIsTakenAsGbk) {
    // "下载" in GBK; on disk the name is UTF-8.
    const std::string gbk_name = folder.file("\xcf\xc2\xd4\xd8.bin");
    const int32_t handle = httpCreateHandle(0, 0, 0);
    ASSERT_EQ(httpDownFile(handle, server().url("/file/10").c_str(), gbk_name.c_str(), nullptr, 0),
              VESKIN_OK);
    // The saved file is found under the same name re-encoded as UTF-8 bytes.
    EXPECT_TRUE(file_holds_pattern(folder.file("\xe4\xb8\x8b\xe8\xbd\xbd.bin"), 10));
}

TEST_F(veskin_download, LargeFileIsStreamedWithFlatMemory) {
    // 100 MiB through the library must not grow the process by more than a small buffer's
    // worth: the body goes to disk as it arrives.
    const size_t size = 100u << 20;
    // ru_maxrss is a high-water mark, so growth counts only peaks beyond anything earlier tests in
    // this process reached.
    const long before = peak_rss_kib();
    ASSERT_EQ(download(server().url("/file/" + std::to_string(size))), VESKIN_OK);
    const long growth_kib = peak_rss_kib() - before;
    EXPECT_LT(growth_kib, 16 * 1024) << "peak grew by " << growth_kib << " KiB";
    EXPECT_TRUE(file_holds_pattern(target(), size));
}

// Each bad call must fail on its arguments and create nothing in the folder.
TEST(veskin_arguments, RejectedBeforeAnyTransfer) {
    scratch_folder folder;
    const std::string path = folder.file("x");
    const int32_t handle = httpCreateHandle(0, 0, 0);
    ASSERT_GT(handle, 0);
    // A non-zero first argument is refused with handle 0.
    EXPECT_EQ(httpCreateHandle(1, 0, 0), 0);
    // handle + 1000 is a handle this test never received.
    EXPECT_EQ(httpDownFile(handle + 1000, "http://127.0.0.1:1/", path.c_str(), nullptr, 0),
              VESKIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(httpDownFile(handle, nullptr, path.c_str(), nullptr, 0), VESKIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(httpDownFile(handle, "http://127.0.0.1:1/", "", nullptr, 0),
              VESKIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(list_folder(folder.path().string()), "");
}

TEST(veskin_errors, TextNamesTheFailure) {
    EXPECT_NE(std::string(httpLastError(404)).find("404"), std::string::npos);
    // Both a library error code and a negative code such as -5 must yield non-empty text.
    EXPECT_STRNE(httpLastError(VESKIN_ERROR_TIMEOUT), "");
    EXPECT_STRNE(httpLastError(-5), "");
}

}  // namespace
