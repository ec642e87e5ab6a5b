// A print job that finds no default printer tells the user and never starts the print engine.
#include <windows.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "engine/api/print_job.h"
#include "tests/printing/fake_print_engine.h"
#include "tests/printing/private_cupsd.h"

HWND hwnd_sdk = nullptr;

namespace {

TEST(job_without_printer, tells_the_user_and_makes_no_engine_instance) {
    fake_engine = fake_print_engine();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // A CUPS server that is not there: no destination, no default printer.
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(free_loopback_port())).c_str(), 1);
    ::testing::internal::CaptureStderr();
    std::thread(&print_job, std::string("<p>never printed</p>")).join();
    const std::string output = ::testing::internal::GetCapturedStderr();
    // "提示: 未发现默认打印机，请设置后再进行打印"
    EXPECT_NE(output.find("\xe6\x8f\x90\xe7\xa4\xba: \xe6\x9c\xaa\xe5\x8f\x91\xe7\x8e\xb0\xe9\xbb"
                          "\x98\xe8\xae\xa4\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba"),
              std::string::npos)
        << output;
    EXPECT_EQ(fake_engine.created, 0);
    EXPECT_EQ(fake_engine.loads, 0);
}

}  // namespace
