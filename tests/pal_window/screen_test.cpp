// The screen and its work area: the virtual one without a display, the X display's with one.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/pal_window/x_server.h"

namespace {

// Formats a rectangle as left,top,right,bottom for one-line comparisons.
std::string str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Asks for the monitor nearest the origin, so it works on the virtual screen and on an X display
// alike.
MONITORINFO monitor_info() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info));
    return info;
}

TEST(Screen, WithoutADisplayTheScreenIsVirtual) {
    // An empty DISPLAY and an unset one both count as having no display.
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
        // With no display there is no panel either, so the work area is the whole 1920×1080
        // screen, and that screen is the primary one.
        EXPECT_EQ(str(info.rcWork), "0,0,1920,1080");
        EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    }
}

TEST(Screen, ADisplayThatDoesNotAnswerFallsBackToTheVirtualScreen) {
    // The variable is set, but no server answers on it, so the virtual size is used instead of an
    // error.
    setenv("DISPLAY", ":987", 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(str(monitor_info().rcWork), "0,0,1920,1080");
}

TEST(Screen, MonitorLookUps) {
    unsetenv("DISPLAY");
    HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    EXPECT_NE(monitor, nullptr);
    // A point beyond the 1920 width has no monitor under DEFAULTTONULL, yet NEAREST gives back the
    // one that holds (10,10).
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONEAREST), monitor);
    MONITORINFO info{};
    // A size smaller than the structure is refused instead of filling part of it.
    info.cbSize = 3;
    EXPECT_FALSE(GetMonitorInfoA(monitor, &info)) << "the size field is checked";
    info.cbSize = sizeof(info);
    // A pointer that MonitorFromPoint did not hand out is not taken as a monitor.
    EXPECT_FALSE(GetMonitorInfoA(reinterpret_cast<HMONITOR>(&info), &info));
}

TEST_F(XServer, TheScreenIsTheDisplaysAndTheWorkAreaThatOfTheWindowManager) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    // With no _NET_WORKAREA on the root, the work area is the whole 1280×720 display.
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
    // _NET_WORKAREA holds x, y, width and height for each desktop in turn. With current desktop 1,
    // the second group gives left 50, top 30, right 50+1230=1280 and bottom 30+690=720. Desktop 3
    // has no group, so the first one is used. Areas past the screen, of zero size or with fewer
    // than four numbers give the whole screen.
    for (const auto& c : cases) {
        set_root_cardinals("_NET_WORKAREA", c.areas);
        // Cases that name no current desktop point at desktop 0.
        set_root_cardinals("_NET_CURRENT_DESKTOP",
                           c.current.empty() ? std::vector<long>{0} : c.current);
        MONITORINFO info = monitor_info();
        EXPECT_EQ(str(info.rcMonitor), "0,0,1280,720") << c.name;
        EXPECT_EQ(str(info.rcWork), c.work) << c.name;
    }
}

}  // namespace
