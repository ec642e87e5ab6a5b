// Where windows are: frames, screen and client coordinates, moving, sizing, showing, watching.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "tests/pal_window/recording_window.h"

namespace {

// Formats a rectangle as "left,top,right,bottom" so that a failed EXPECT_EQ prints all four edges;
// for example, {100, 50, 500, 350} becomes "100,50,500,350".
std::string str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Starts from a zeroed rectangle, so a failed GetWindowRect gives "0,0,0,0" rather than leftover
// stack values.
RECT window_rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

// The client rectangle is relative to the client area itself, so left and top are 0 and right and
// bottom are the width and height.
RECT client_rect(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return r;
}

// The tests run headless: the screen is the PAL's virtual 1920 by 1080 one.
class Geometry : public ::testing::Test {
protected:
    // Clears DISPLAY before every test, because the expected numbers assume the 1920 by 1080
    // virtual screen and not a real display.
    void SetUp() override { unsetenv("DISPLAY"); }
    // Destroys whatever is left of the windows made through make(). The IsWindow check skips
    // windows a test already destroyed, directly or as children of a destroyed parent.
    void TearDown() override {
        for (HWND w : made_) {
            if (IsWindow(w)) DestroyWindow(w);
        }
    }
    // Creates a window through make_window with this test's shared recorder and notes the handle
    // for TearDown. The handle is noted even when creation failed.
    HWND make(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, DWORD ex = 0) {
        HWND w = make_window(&recorder_, style, x, y, cx, cy, parent, ex);
        made_.push_back(w);
        return w;
    }
    // Every window in a test reports to this one recorder, so a test clears it just before the
    // step it checks.
    Recorder recorder_;
    std::vector<HWND> made_;
};

TEST_F(Geometry, TheFrameOfEachStyleSurroundsTheClientArea) {
    // frame_x is the width of each side edge; frame_top includes the caption, which is 23 pixels
    // high, or 17 for a tool window.
    struct Case {
        const char* name;
        DWORD style;
        DWORD ex_style;
        int frame_x, frame_top, frame_bottom;
    };
    const Case cases[] = {
        {"main window: popup, border, system menu", WS_POPUP | WS_BORDER | WS_SYSMENU, 0, 1, 1, 1},
        {"developer tools: caption, no sizing", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 3,
         3 + 23, 3},
        {"overlapped window", WS_OVERLAPPEDWINDOW, 0, 4, 4 + 23, 4},
        {"bare popup", WS_POPUP, 0, 0, 0, 0},
        {"client edge", WS_POPUP, WS_EX_CLIENTEDGE, 2, 2, 2},
        {"tool window caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, 3, 3 + 17, 3},
    };
    // Every case asks for 400 by 300 at 100,50; only the frame, and so the client area, differs.
    for (const Case& c : cases) {
        HWND w = make(c.style, 100, 50, 400, 300, nullptr, c.ex_style);
        ASSERT_NE(w, nullptr) << c.name;
        // The size passed at creation is the outer size whatever the style, so the window
        // rectangle is always 100,50 to 500,350.
        EXPECT_EQ(str(window_rect(w)), str(RECT{100, 50, 500, 350})) << c.name;
        RECT client = client_rect(w);
        // For the overlapped window this is 400 - 8 = 392 wide and 300 - 27 - 4 = 269 high.
        EXPECT_EQ(str(client),
                  str(RECT{0, 0, 400 - 2 * c.frame_x, 300 - c.frame_top - c.frame_bottom}))
            << c.name;
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        // The client origin sits inside the left and top frame; for the developer-tools caption it
        // lands at 103, 76.
        EXPECT_EQ(origin.x, 100 + c.frame_x) << c.name;
        EXPECT_EQ(origin.y, 50 + c.frame_top) << c.name;
        // The same frame, worked out the other way round.
        RECT outer = client;
        // FALSE says there is no menu. Only width and height are checked, because the client
        // rectangle starts at 0,0 and the outer one grows into negative coordinates.
        AdjustWindowRectEx(&outer, c.style, FALSE, c.ex_style);
        EXPECT_EQ(outer.right - outer.left, 400) << c.name;
        EXPECT_EQ(outer.bottom - outer.top, 300) << c.name;
    }
}

TEST_F(Geometry, ChildrenAreInTheirParentsClientCoordinates) {
    // The one-pixel border puts top's client origin at 101,51 on screen, so the child at 10,20
    // lands at 111,71.
    HWND top = make(WS_POPUP | WS_BORDER, 100, 50, 800, 600);
    HWND child = make(WS_CHILD | WS_VISIBLE, 10, 20, 300, 200, top);
    HWND grandchild = make(WS_CHILD | WS_BORDER, 5, 6, 50, 40, child);
    EXPECT_EQ(str(window_rect(child)), str(RECT{111, 71, 411, 271}));
    // The child has no border, so the grandchild at 5,6 lands at 116,77; its own border shrinks
    // its 50 by 40 client area to 48 by 38.
    EXPECT_EQ(str(window_rect(grandchild)), str(RECT{116, 77, 166, 117}));
    EXPECT_EQ(str(client_rect(grandchild)), str(RECT{0, 0, 48, 38}));

    const struct {
        HWND window;
        POINT screen;
        POINT client;
    } cases[] = {
        {top, {101, 51}, {0, 0}},        {top, {100, 50}, {-1, -1}},
        {child, {111, 71}, {0, 0}},      {child, {500, 400}, {389, 329}},
        {grandchild, {117, 78}, {0, 0}},
    };
    // Each point is converted to client coordinates and back again, and must return to its
    // starting screen point.
    for (const auto& c : cases) {
        POINT p = c.screen;
        ASSERT_TRUE(ScreenToClient(c.window, &p));
        EXPECT_EQ(p.x, c.client.x);
        EXPECT_EQ(p.y, c.client.y);
        ASSERT_TRUE(ClientToScreen(c.window, &p));
        EXPECT_EQ(p.x, c.screen.x);
        EXPECT_EQ(p.y, c.screen.y);
    }

    // Moving the parent carries the children along on screen.
    ASSERT_TRUE(SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    // With top at 0,0, its client origin is 1,1, so the child's 10,20 becomes 11,21.
    EXPECT_EQ(str(window_rect(child)), str(RECT{11, 21, 311, 221}));
}

// The expected messages list WM_SIZE before WM_MOVE, and a change that moves nothing sends
// neither. A negative size is cut to zero width and height but still counts as a size change.
TEST_F(Geometry, SetWindowPosHonoursItsFlagsAndTellsWhatChanged) {
    struct Case {
        const char* name;
        int x, y, cx, cy;
        UINT flags;
        RECT expected;
        std::vector<UINT> messages;
    };
    const Case cases[] = {
        {"move and size", 20, 30, 200, 100, SWP_NOZORDER, {20, 30, 220, 130}, {WM_SIZE, WM_MOVE}},
        {"size only", 20, 30, 200, 100, SWP_NOMOVE | SWP_NOZORDER, {10, 10, 210, 110}, {WM_SIZE}},
        {"move only", 20, 30, 200, 100, SWP_NOSIZE | SWP_NOZORDER, {20, 30, 120, 80}, {WM_MOVE}},
        {"tab resize of the browser manager",
         0,
         0,
         640,
         480,
         SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER,
         {10, 10, 650, 490},
         {WM_SIZE}},
        {"nothing changes", 10, 10, 100, 50, SWP_NOZORDER, {10, 10, 110, 60}, {}},
        {"negative size", 10, 10, -5, -5, SWP_NOZORDER, {10, 10, 10, 10}, {WM_SIZE}},
    };
    // Each case gets fresh windows. top is a borderless popup at 0,0, so the child's client
    // coordinates equal screen coordinates.
    for (const Case& c : cases) {
        HWND top = make(WS_POPUP, 0, 0, 1000, 1000);
        HWND w = make(WS_CHILD, 10, 10, 100, 50, top);
        // Clearing here leaves only the messages that this SetWindowPos sends.
        recorder_.clear();
        ASSERT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags)) << c.name;
        RECT r{};
        GetWindowRect(w, &r);
        EXPECT_EQ(str(r), str(c.expected)) << c.name << " (top's client is at 0,0 on screen)";
        EXPECT_EQ(recorder_.messages(w), c.messages) << c.name;
    }
}

// A child created WS_VISIBLE still reports invisible while its parent is hidden: visibility needs
// every ancestor shown.
TEST_F(Geometry, ShowWindowShowsHidesAndReportsTheFormerState) {
    HWND top = make(WS_POPUP, 0, 0, 100, 100);
    HWND child = make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
    EXPECT_FALSE(IsWindowVisible(child)) << "its parent is hidden";
    recorder_.clear();
    // ShowWindow returns the former visibility: FALSE while top was hidden, then TRUE both for the
    // repeated show and for the hide.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(child));
    // Two messages, not three: the repeated SW_SHOW on a window that is already visible sends no
    // WM_SHOWWINDOW.
    ASSERT_EQ(recorder_.of(WM_SHOWWINDOW).size(), 2u) << "once on, once off";
    EXPECT_EQ(recorder_.of(WM_SHOWWINDOW)[0].wparam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(recorder_.of(WM_SHOWWINDOW)[1].wparam, static_cast<WPARAM>(FALSE));

    // SetWindowPos shows and hides without WM_SHOWWINDOW, as on Windows.
    recorder_.clear();
    // Only the visibility flag acts here; SWP_NOMOVE and SWP_NOSIZE make the zero position and
    // size arguments ignored.
    SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(top));
    SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_TRUE(recorder_.of(WM_SHOWWINDOW).empty());
}

// The one-pixel border is pushed off the screen so that the client area covers the whole 1920 by
// 1080 work area, which gives the outer rectangle -1,-1,1921,1081.
TEST_F(Geometry, MaximisingFillsTheWorkAreaAndRestoringGoesBack) {
    HWND w = make(WS_POPUP | WS_BORDER | WS_SYSMENU, 200, 100, 640, 480);
    RECT during_size{};
    // Reads the client rectangle from inside the maximise's WM_SIZE, to check that the new size is
    // already in place when the message arrives.
    recorder_.react = [&](HWND h, UINT message, WPARAM wparam, LPARAM, LRESULT*) {
        // The main window reads its client rectangle while handling the maximise.
        if (message == WM_SIZE && wparam == SIZE_MAXIMIZED) GetClientRect(h, &during_size);
        return false;
    };
    recorder_.clear();
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(str(client_rect(w)), str(RECT{0, 0, 1920, 1080}));
    EXPECT_EQ(str(during_size), str(RECT{0, 0, 1920, 1080}));
    EXPECT_EQ(str(window_rect(w)), str(RECT{-1, -1, 1921, 1081}));
    ASSERT_EQ(recorder_.of(WM_SIZE).size(), 1u);
    // lparam packs the client width into the low word and the height into the high word.
    EXPECT_EQ(recorder_.of(WM_SIZE)[0].lparam, MAKELPARAM(1920, 1080));

    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_FALSE(IsZoomed(w));
    // A minimised window is parked at x = -32000.
    EXPECT_EQ(window_rect(w).left, -32000);
    EXPECT_EQ(recorder_.of(WM_SIZE).back().wparam, static_cast<WPARAM>(SIZE_MINIMIZED));

    ShowWindow(w, SW_RESTORE);
    // The first restore undoes only the minimise. The second returns to the original 200,100 plus
    // 640 by 480, that is 840,580.
    EXPECT_TRUE(IsZoomed(w)) << "a minimised maximised window comes back maximised";
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(str(window_rect(w)), str(RECT{200, 100, 840, 580}));
    EXPECT_EQ(recorder_.of(WM_SIZE).back().wparam, static_cast<WPARAM>(SIZE_RESTORED));
}

TEST_F(Geometry, DeferredMovesWaitForTheEndOfTheBatch) {
    HWND top = make(WS_POPUP, 0, 0, 1000, 1000);
    HWND a = make(WS_CHILD, 0, 0, 10, 10, top);
    HWND b = make(WS_CHILD, 0, 0, 10, 10, top);
    // The 2 is the number of windows the batch expects; the rectangles read in between show that
    // nothing is applied until EndDeferWindowPos.
    HDWP batch = BeginDeferWindowPos(2);
    ASSERT_NE(batch, nullptr);
    // Each DeferWindowPos returns the handle to use for the next call, so the result is always
    // stored back in batch.
    batch = DeferWindowPos(batch, a, nullptr, 5, 6, 100, 200, SWP_NOZORDER);
    ASSERT_NE(batch, nullptr);
    batch = DeferWindowPos(batch, b, nullptr, 0, 0, 300, 400, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(str(window_rect(a)), str(RECT{0, 0, 10, 10})) << "nothing moves yet";
    ASSERT_TRUE(EndDeferWindowPos(batch));
    EXPECT_EQ(str(window_rect(a)), str(RECT{5, 6, 105, 206}));
    EXPECT_EQ(str(window_rect(b)), str(RECT{0, 0, 300, 400}));
    // After EndDeferWindowPos the handle is spent, and ending it a second time fails.
    EXPECT_FALSE(EndDeferWindowPos(batch)) << "a batch ends once";

    // A window that is no more spoils the whole batch.
    HWND gone = make(WS_CHILD, 0, 0, 10, 10, top);
    // gone is destroyed before it joins the batch, so its handle is stale when passed to
    // DeferWindowPos.
    DestroyWindow(gone);
    HDWP spoiled = BeginDeferWindowPos(2);
    spoiled = DeferWindowPos(spoiled, a, nullptr, 50, 50, 1, 1, SWP_NOZORDER);
    HDWP after = DeferWindowPos(spoiled, gone, nullptr, 0, 0, 1, 1, SWP_NOZORDER);
    // DeferWindowPos returns nullptr for the stale window, and the earlier handle spoiled can no
    // longer be ended either.
    EXPECT_EQ(after, nullptr);
    EXPECT_FALSE(EndDeferWindowPos(spoiled));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // a keeps the place from the first batch; its pending move to 50,50 is dropped along with the
    // rest of the spoiled batch.
    EXPECT_EQ(str(window_rect(a)), str(RECT{5, 6, 105, 206})) << "nothing of it was done";
}

TEST_F(Geometry, TheDefaultProcedureHitTestsTheFrame) {
    // The outer rectangle runs from 100 to 400 across and from 100 to 300 down; y = 110 lies in
    // the caption, x = 101 on the left sizing edge, and 398,298 in the bottom-right corner.
    HWND w = make(WS_CAPTION | WS_THICKFRAME, 100, 100, 300, 200);
    const struct {
        const char* name;
        int x, y;
        LRESULT expected;
    } cases[] = {
        {"client", 200, 200, HTCLIENT},   {"caption", 200, 110, HTCAPTION},
        {"left frame", 101, 200, HTLEFT}, {"bottom right corner", 398, 298, HTBOTTOMRIGHT},
        {"outside", 99, 200, HTNOWHERE},
    };
    for (const auto& c : cases) {
        // WM_NCHITTEST takes screen coordinates packed into lparam.
        EXPECT_EQ(DefWindowProcA(w, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.expected) << c.name;
    }
}

TEST_F(Geometry, DefaultPlacementAppliesToOverlappedWindowsOnly) {
    // CW_USEDEFAULT in both x and cx gives an overlapped window three quarters of the screen: 1440
    // by 810.
    HWND overlapped = make(WS_OVERLAPPED, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    RECT r = window_rect(overlapped);
    EXPECT_GE(r.left, 0);
    EXPECT_EQ(r.right - r.left, 1920 * 3 / 4);
    EXPECT_EQ(r.bottom - r.top, 1080 * 3 / 4);
    // The developer-tools window: the position is the system's, the size its own.
    HWND tools = make(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, 0, 1400, 900);
    RECT t = window_rect(tools);
    EXPECT_EQ(t.right - t.left, 1400);
    EXPECT_EQ(t.bottom - t.top, 900);
    // A popup with CW_USEDEFAULT for x gets no system placement and is put at 0,0 with the zero
    // size it asked for.
    HWND popup = make(WS_POPUP, CW_USEDEFAULT, 0, 0, 0);
    EXPECT_EQ(str(window_rect(popup)), str(RECT{0, 0, 0, 0})) << "a popup goes to 0, 0";
}

// The callback must fire for changes to child or to its ancestors, not for changes to a sibling or
// for a call that changes nothing, and must fire once more with the window gone.
TEST_F(Geometry, WatchersHearOfTheirWindowAndItsAncestorsAndOfTheEnd) {
    HWND top = make(WS_POPUP, 0, 0, 500, 500);
    HWND child = make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top);
    HWND sibling = make(WS_CHILD, 0, 0, 100, 100, top);
    std::vector<std::string> heard;
    pal_watch_id id = pal_watch_window(child, [&](HWND w) {
        EXPECT_EQ(w, child);
        heard.push_back(IsWindow(w) ? str(window_rect(w)) + (IsWindowVisible(w) ? " shown" : "")
                                    : "gone");
    });
    // A zero id means no watch was set up, as the destroyed-window case at the end shows.
    ASSERT_NE(id, 0u);
    // Moving top to 10,20 moves the child too. Top has no border, so the child's rectangle becomes
    // 10,20,110,120: the first entry heard.
    SetWindowPos(top, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(top, SW_SHOW);
    SetWindowPos(sibling, nullptr, 1, 1, 1, 1, SWP_NOZORDER);  // not an ancestor
    SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);  // no change
    // MoveWindow changes both place and size but is heard once: 10 + 5 = 15 and 20 + 5 = 25, with
    // a size of 50 by 50.
    MoveWindow(child, 5, 5, 50, 50, TRUE);
    // Destroying top also destroys child, and the callback then sees IsWindow false and records
    // "gone".
    DestroyWindow(top);
    EXPECT_EQ(heard, (std::vector<std::string>{"10,20,110,120", "10,20,110,120 shown",
                                               "15,25,65,75 shown", "gone"}));

    // Unwatched, a window is heard of no more.
    HWND other = make(WS_POPUP, 0, 0, 10, 10);
    int calls = 0;
    pal_watch_id second = pal_watch_window(other, [&](HWND) { ++calls; });
    // Removed before any change, so showing other must not reach the callback.
    pal_unwatch_window(second);
    ShowWindow(other, SW_SHOW);
    EXPECT_EQ(calls, 0);
    // child went down with top, so watching it now fails with 0.
    EXPECT_EQ(pal_watch_window(child, [](HWND) {}), 0u) << "no watch on a destroyed window";
}

TEST_F(Geometry, ChangesFromAnotherThreadAreToldOnTheWindowsThread) {
    // The window is made on the test thread, and that thread owns it.
    HWND w = make(WS_POPUP, 0, 0, 100, 100);
    DWORD me = GetCurrentThreadId();
    std::vector<DWORD> watcher_threads;
    pal_watch_id watch =
        pal_watch_window(w, [&](HWND) { watcher_threads.push_back(GetCurrentThreadId()); });
    recorder_.clear();
    std::thread([&] {
        // The second thread changes a window it does not own; both calls must still succeed, and
        // ShowWindow returns FALSE because the window was hidden.
        EXPECT_TRUE(SetWindowPos(w, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        EXPECT_TRUE(ShowWindow(w, SW_SHOW) == FALSE);
    }).join();
    // The new place is there at once; the messages come with the owner's loop.
    EXPECT_EQ(window_rect(w).left, 30);
    EXPECT_TRUE(IsWindowVisible(w));
    // The rectangle and the visibility change at once, but no message is delivered until the owner
    // thread runs its loop.
    EXPECT_TRUE(recorder_.all().empty());
    pump();
    // pump() on the owner thread delivers the two queued messages in the order the changes were
    // made.
    EXPECT_EQ(recorder_.messages(w), (std::vector<UINT>{WM_MOVE, WM_SHOWWINDOW}));
    for (const Seen& s : recorder_.all()) EXPECT_EQ(s.thread, me);
    // One watcher call for each of the two changes, both on the owning thread rather than on the
    // thread that made them.
    EXPECT_EQ(watcher_threads, (std::vector<DWORD>{me, me}));
    pal_unwatch_window(watch);
}

}  // namespace
