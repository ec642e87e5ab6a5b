// The engine's process exit while a download and two prints are still running: the pool's
// destruction waits for them, and everything they use (the handle table behind the download's
// event, the printer tables, the print engine's registries, the window tables) must still be in
// place then. Run under valgrind, which reports any use of memory already given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/downloads/http_server.h"
#include "tests/printing/pdf_tools.h"
#include "tests/printing/private_cupsd.h"
#include "tests/support/test_files.h"

namespace fs = boost::filesystem;

namespace {

// Runs argv to its end with its output in log; the exit status as waitpid gives it.
int run(const std::vector<std::string>& args, const std::string& log) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(exit_in_flight, EndsOnlyWhenPrintsAndDownloadAreDoneAndTouchesNothingFreed) {
    private_cupsd cupsd;
    ASSERT_EQ(cupsd.failure(), "");
    scratch_folder home;
    cupsd.serve_this_process(home.path().string());
    http_server server;

    const fs::path work_dir = fs::path(EXIT_IN_FLIGHT_PROGRAM).parent_path().parent_path();
    const std::string save_to = "in-flight-" + std::to_string(getpid());
    const fs::path saved = work_dir / save_to / "late.bin";
    const std::string log = home.file("program.log");
    // The download outlasts the entry's return by well over a second.
    const int status =
        run({"valgrind", "--quiet", "--error-exitcode=99", "--leak-check=no",
             EXIT_IN_FLIGHT_PROGRAM, server.url("/slow/200000/2000/late.bin"), save_to},
            log);
    const std::string output = read_file(log);
    EXPECT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("{\"status\":\"success\"}\n{\"status\":\"success\"}\n"
                          "{\"status\":\"success\"}\n"),
              std::string::npos)
        << output;
    // Nothing used after it was given back (valgrind's own exit code is 99 then).
    // Whole when the process ended: the exit waited for it.
    EXPECT_TRUE(file_holds_pattern(saved.string(), 200000));
    // No print reported a failure, and the last one printed whole.
    EXPECT_EQ(output.find("\xe6\x89\x93\xe5\x8d\xb0\xe5\xa4\xb1\xe8\xb4\xa5"), std::string::npos)
        << output;
    const std::vector<printed_job> jobs = cupsd.wait_for_jobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_NE(pdf_text(jobs[1].document).find("end of the last print"), std::string::npos);
    boost::system::error_code ignored;
    fs::remove_all(work_dir / save_to, ignored);
}

}  // namespace
