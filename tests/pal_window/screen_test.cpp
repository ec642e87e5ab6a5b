// The screen and its work area: the virtual one without a display, the X display's with one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

std::string str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

MONITORINFO monitor_info() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info));
    return info;
}

TEST(Screen, WithoutADisplayTheScreenIsVirtual) {
    for (const char* display : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (display) {
            setenv("DISPLAY", display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
        MONITORINFO info = monitor_info();
        EXPECT_EQ(str(info.rcMonitor), "0,0,1920,1080");
        EXPECT_EQ(str(info.rcWork), "0,0,1920,1080");
        EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    }
}

TEST(Screen, ADisplayThatDoesNotAnswerFallsBackToTheVirtualScreen) {
    setenv("DISPLAY", ":987", 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(str(monitor_info().rcWork), "0,0,1920,1080");
}

TEST(Screen, MonitorLookUps) {
    unsetenv("DISPLAY");
    HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    EXPECT_NE(monitor, nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONEAREST), monitor);
    MONITORINFO info{};
    info.cbSize = 3;
    EXPECT_FALSE(GetMonitorInfoA(monitor, &info)) << "the size field is checked";
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetMonitorInfoA(reinterpret_cast<HMONITOR>(&info), &info));
}

// A private X server of a known size, on a display number it picks itself.
class XServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd",  fd,          "-screen",
                                      "0",    "1280x720x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&server_, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        ASSERT_EQ(rc, 0);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        connection_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(connection_, nullptr);
    }
    void TearDown() override {
        if (connection_) XCloseDisplay(connection_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    void set_root_cardinals(const char* name, const std::vector<long>& values) {
        Atom property = XInternAtom(connection_, name, False);
        XChangeProperty(connection_, DefaultRootWindow(connection_), property, XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
        XSync(connection_, False);
    }

    pid_t server_ = 0;
    std::string display_;
    Display* connection_ = nullptr;
};

TEST_F(XServer, TheScreenIsTheDisplaysAndTheWorkAreaThatOfTheWindowManager) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    EXPECT_EQ(str(monitor_info().rcWork), "0,0,1280,720") << "no window manager: all of it";

    const struct {
        const char* name;
        std::vector<long> areas;
        std::vector<long> current;
        const char* work;
    } cases[] = {
        {"a panel at the bottom", {0, 0, 1280, 680}, {}, "0,0,1280,680"},
        {"the current desktop's", {0, 0, 1280, 680, 50, 30, 1230, 690}, {1}, "50,30,1280,720"},
        {"a desktop without its area", {0, 0, 1280, 680}, {3}, "0,0,1280,680"},
        {"larger than the screen", {-10, -10, 3000, 3000}, {}, "0,0,1280,720"},
        {"empty", {0, 0, 0, 0}, {}, "0,0,1280,720"},
        {"cut short", {0, 0}, {}, "0,0,1280,720"},
    };
    for (const auto& c : cases) {
        set_root_cardinals("_NET_WORKAREA", c.areas);
        set_root_cardinals("_NET_CURRENT_DESKTOP",
                           c.current.empty() ? std::vector<long>{0} : c.current);
        MONITORINFO info = monitor_info();
        EXPECT_EQ(str(info.rcMonitor), "0,0,1280,720") << c.name;
        EXPECT_EQ(str(info.rcWork), c.work) << c.name;
    }
}

}  // namespace
