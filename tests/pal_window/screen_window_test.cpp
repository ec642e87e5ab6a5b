// A window of ours shown through another program's X window: the X window takes our window's
// caption, class and fixed size, and keeps them while that program writes its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/pal_window/x_server.h"

#include <X11/Xutil.h>

namespace {

// The other program as the tests play it: a process id, and the class name it gives the window
// that should show ours.
const long kPid = 4242;
// The marker ends in "--", so a class holding "quarnel-window-11--" does not contain it.
const char kMarker[] = "quarnel-window-1--";
const char kProgramClass[] = "text_html,_!--quarnel-window-1--";
// "调试" in GBK, as our window holds it, and in UTF-8, as the X window should.
const char kCaptionGbk[] = "\xb5\xf7\xca\xd4";
const char kCaptionUtf8[] = "\xe8\xb0\x83\xe8\xaf\x95";

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

struct Hints {
    long flags = 0;
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0, x = 0, y = 0;
};

class ScreenWindow : public XServer {
protected:
    void SetUp() override {
        XServer::SetUp();
        // When the fixture has skipped or failed, there is no server to use, so the class is not
        // registered.
        if (IsSkipped() || HasFatalFailure()) return;
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "debug_tools";
        RegisterClassExA(&wc);
    }
    void TearDown() override {
        // IsWindow guards against a test that already destroyed one of its windows.
        for (HWND w : ours_)
            if (IsWindow(w)) DestroyWindow(w);
        XServer::TearDown();
    }

    HWND Ours(DWORD style) {
        // 1400×900 is the size that the fixed-size hints are later expected to carry.
        HWND w = CreateWindowExA(0, "debug_tools", kCaptionGbk, style, 100, 0, 1400, 900, nullptr,
                                 nullptr, nullptr, nullptr);
        ours_.push_back(w);
        return w;
    }

    // A top-level window of the other program, mapped, with the name Chromium gives a page's
    // window and a position hint of its own.
    ::Window Theirs(const char* class_name, long pid) {
        ::Window w = XCreateSimpleWindow(connection_, DefaultRootWindow(connection_), 10, 10, 300,
                                         200, 0, 0, 0);
        XClassHint hint;
        hint.res_name = const_cast<char*>(class_name);
        // Decoy windows keep this class, so a test can tell whether they were rewritten.
        hint.res_class = const_cast<char*>("Chromium-browser");
        XSetClassHint(connection_, w, &hint);
        // One 32-bit cardinal; Xlib takes format-32 data as longs, which is why pid is a long.
        XChangeProperty(connection_, w, XInternAtom(connection_, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XSizeHints hints = {};
        hints.flags = PPosition;
        hints.x = 10;
        // The program's own position hint lets the tests check that it survives next to the size
        // limits.
        hints.y = 10;
        XSetWMNormalHints(connection_, w, &hints);
        Write(w, "_NET_WM_NAME", "a page's title");
        XMapWindow(connection_, w);
        // The sync makes the window and its properties exist on the server before a test looks for
        // it.
        XSync(connection_, False);
        return w;
    }

    // Writes an UTF-8 text property as the other program would.
    void Write(::Window w, const char* property, const std::string& value) {
        XChangeProperty(connection_, w, XInternAtom(connection_, property, False),
                        XInternAtom(connection_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.data()),
                        static_cast<int>(value.size()));
        XSync(connection_, False);
    }

    std::string Text(::Window w, const char* property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        // Reads up to 1024 longs of any type; a missing property gives an empty string.
        if (XGetWindowProperty(connection_, w, XInternAtom(connection_, property, False), 0, 1024,
                               False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            value.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return value;
    }

    std::string Class(::Window w) {
        XClassHint hint = {nullptr, nullptr};
        // A window without WM_CLASS gives an empty string; otherwise the result is "name,class".
        if (!XGetClassHint(connection_, w, &hint)) return "";
        std::string value = std::string(hint.res_name) + "," + hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return value;
    }

    Hints SizeHints(::Window w) {
        XSizeHints raw = {};
        long supplied = 0;
        XGetWMNormalHints(connection_, w, &raw, &supplied);
        return Hints{raw.flags,      raw.min_width, raw.min_height, raw.max_width,
                     raw.max_height, raw.x,         raw.y};
    }

    // Whether condition holds within a few seconds.
    bool Soon(const std::function<bool()>& condition) {
        // Polls every 20 ms for five seconds and checks once more at the deadline, so a condition
        // that turns true at the last moment still counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }

    // Every one of the four name properties has to carry the UTF-8 caption, and both halves of the
    // class have to be our window class's name.
    bool Dressed(::Window w) {
        for (const char* name : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_ICON_NAME", "WM_ICON_NAME"})
            if (Text(w, name) != kCaptionUtf8) return false;
        return Class(w) == "debug_tools,debug_tools";
    }

    std::vector<HWND> ours_;
};

// There is no sizing frame and no maximize box, so our window's size is fixed.
const DWORD kFixed = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

TEST_F(ScreenWindow, TakesTheCaptionClassAndFixedSizeOfOurWindow) {
    ::Window theirs = Theirs(kProgramClass, kPid);
    ASSERT_NE(pal_show_on_screen(Ours(kFixed), kPid, kMarker), 0u);
    ASSERT_TRUE(Soon([&] { return Dressed(theirs); }))
        << Text(theirs, "_NET_WM_NAME") << " " << Class(theirs);
    // The hints are checked on their own, since they may arrive after the names and class.
    ASSERT_TRUE(Soon([&] { return SizeHints(theirs).max_width == 1400; }));
    const Hints hints = SizeHints(theirs);
    // Minimum and maximum are both set to our window's 1400×900, so the other program's window
    // cannot be resized.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 1400);
    EXPECT_EQ(hints.min_height, 900);
    EXPECT_EQ(hints.max_height, 900);
    // What the program hinted itself stays.
    EXPECT_TRUE(hints.flags & PPosition);
    EXPECT_EQ(hints.x, 10);
}

TEST_F(ScreenWindow, KeepsThemWhileTheOtherProgramWritesItsOwn) {
    ::Window theirs = Theirs(kProgramClass, kPid);
    pal_show_on_screen(Ours(kFixed), kPid, kMarker);
    ASSERT_TRUE(Soon([&] { return Dressed(theirs); }));
    const struct {
        const char* property;
        std::string value;
    } writes[] = {
        {"_NET_WM_NAME", "net start"},
        {"WM_NAME", "net start"},
        {"_NET_WM_ICON_NAME", "net start"},
        {"WM_ICON_NAME", "net start"},
        {"WM_CLASS", std::string("chromium\0Chromium\0", 18)},
    };
    for (const auto& w : writes) {
        // Each write by the other program has to be overwritten with our values again.
        Write(theirs, w.property, w.value);
        EXPECT_TRUE(Soon([&] { return Dressed(theirs); })) << w.property;
    }
    XSizeHints loose = {};
    loose.flags = PMinSize;
    loose.min_width = loose.min_height = 1;
    // Loosened size hints are put back to the fixed 1400×900 limits.
    XSetWMNormalHints(connection_, theirs, &loose);
    XSync(connection_, False);
    EXPECT_TRUE(Soon([&] {
        const Hints h = SizeHints(theirs);
        return h.min_width == 1400 && h.max_width == 1400 && h.min_height == 900;
    }));
}

TEST_F(ScreenWindow, FollowsOurWindowsCaptionAndSize) {
    ::Window theirs = Theirs(kProgramClass, kPid);
    HWND ours = Ours(kFixed);
    pal_show_on_screen(ours, kPid, kMarker);
    ASSERT_TRUE(Soon([&] { return Dressed(theirs); }));
    // A caption change on our side is carried over to the X window.
    SetWindowTextA(ours, "renamed");
    EXPECT_TRUE(Soon([&] { return Text(theirs, "_NET_WM_NAME") == "renamed"; }));
    // Resizing to 640×480 moves both the minimum and the maximum to the new size.
    SetWindowPos(ours, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(Soon([&] {
        const Hints h = SizeHints(theirs);
        return h.min_width == 640 && h.max_width == 640 && h.min_height == 480 &&
               h.max_height == 480;
    }));
}

TEST_F(ScreenWindow, AWindowWithASizingFrameKeepsTheProgramsSizeLimits) {
    ::Window theirs = Theirs(kProgramClass, kPid);
    pal_show_on_screen(Ours(WS_OVERLAPPEDWINDOW), kPid, kMarker);
    ASSERT_TRUE(Soon([&] { return Dressed(theirs); }));
    // WS_OVERLAPPEDWINDOW has a sizing frame, so no minimum or maximum is imposed.
    EXPECT_EQ(SizeHints(theirs).flags & (PMinSize | PMaxSize), 0);
}

TEST_F(ScreenWindow, OnlyTheProgramsWindowWithTheMarkerIsTaken) {
    // [class name, process]: windows that are not the one asked for, made before it.
    const struct {
        const char* name;
        const char* class_name;
        long pid;
    } others[] = {
        {"another program's window with the marker", kProgramClass, kPid + 1},
        {"the program's window without the marker", "text_html,", kPid},
        {"the program's window of another number", "text_html,_!--quarnel-window-11--", kPid},
    };
    std::vector<::Window> left;
    for (const auto& o : others) left.push_back(Theirs(o.class_name, o.pid));
    ::Window theirs = Theirs(kProgramClass, kPid);
    pal_show_on_screen(Ours(kFixed), kPid, kMarker);
    ASSERT_TRUE(Soon([&] { return Dressed(theirs); }));
    for (size_t i = 0; i < left.size(); ++i) {
        // Every decoy keeps its own title and class.
        EXPECT_EQ(Text(left[i], "_NET_WM_NAME"), "a page's title") << others[i].name;
        EXPECT_EQ(Class(left[i]), std::string(others[i].class_name) + ",Chromium-browser")
            << others[i].name;
    }
}

TEST_F(ScreenWindow, AWindowThatShowsLaterIsFound) {
    HWND ours = Ours(kFixed);
    // An id comes back even though no X window matches yet; the search goes on after the call
    // returns.
    ASSERT_NE(pal_show_on_screen(ours, kPid, kMarker), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::Window theirs = Theirs(kProgramClass, kPid);
    EXPECT_TRUE(Soon([&] { return Dressed(theirs); }));
}

TEST_F(ScreenWindow, OnceStoppedTheProgramsWritesStay) {
    const struct {
        const char* name;
        std::function<void(HWND, pal_screen_id)> end;
    } ends[] = {
        {"stopped", [](HWND, pal_screen_id id) { pal_stop_showing(id); }},
        {"our window destroyed", [](HWND w, pal_screen_id) { DestroyWindow(w); }},
    };
    for (const auto& e : ends) {
        ::Window theirs = Theirs(kProgramClass, kPid);
        HWND ours = Ours(kFixed);
        const pal_screen_id id = pal_show_on_screen(ours, kPid, kMarker);
        ASSERT_TRUE(Soon([&] { return Dressed(theirs); })) << e.name;
        // Whichever way the showing ends, later writes by the program must no longer be
        // overwritten.
        e.end(ours, id);
        // Whatever the thread was doing when it ended is done by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Write(theirs, "_NET_WM_NAME", "net start");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Text(theirs, "_NET_WM_NAME"), "net start") << e.name;
        // The X window is destroyed each round, so the next round starts with a single window
        // carrying the marker.
        XDestroyWindow(connection_, theirs);
        XSync(connection_, False);
    }
}

TEST(ScreenWindowWithoutADisplay, NothingIsShown) {
    unsetenv("DISPLAY");
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "headless";
    RegisterClassExA(&wc);
    HWND ours = CreateWindowExA(0, "headless", "x", kFixed, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    // Without a display, nothing can be shown, and 0 is returned rather than an id.
    EXPECT_EQ(pal_show_on_screen(ours, kPid, kMarker), 0u);
    DestroyWindow(ours);
}

}  // namespace
