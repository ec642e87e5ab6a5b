/*
 * Creates Win32 top-level and child windows of one test class whose procedure records each
 * MSG_BROWSER_CREATED notice, with whether browser_manager already knows a tab for the reported
 * window. Notices accumulate in a function-local static vector, which callers read after
 * pump_messages has dispatched the queued messages.
 */
#include "engine/cef/browser_manager.h"
#include "engine/window_messages.h"
#include "tests/browser_shell/fake_cef.h"

namespace {

const char test_class[] = "browser_shell_test";

LRESULT CALLBACK test_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_BROWSER_CREATED) {
        const HWND browser_window = reinterpret_cast<HWND>(wParam);
        // bound is false when browser_manager is null or wParam carries no window, so
        // FindTabByHwnd runs only with both present.
        const bool bound = browser_manager && browser_window &&
                           browser_manager->FindTabByHwnd(browser_window) != nullptr;
        created_notices().push_back({window, browser_window, bound});
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void register_test_class() {
    // The static initialiser registers the class only once per process, so either window maker can
    // be called first and repeatedly.
    static const ATOM atom = [] {
        WNDCLASSEXA wcex = {};
        wcex.cbSize = sizeof(wcex);
        wcex.lpfnWndProc = test_wnd_proc;
        wcex.hInstance = GetModuleHandleA(nullptr);
        wcex.lpszClassName = test_class;
        return RegisterClassExA(&wcex);
    }();
    (void)atom;
}

}  // namespace

HWND make_top_window(int width, int height) {
    register_test_class();
    return CreateWindowExA(0, test_class, "top", WS_POPUP | WS_BORDER | WS_SYSMENU, 0, 0, width,
                           height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HWND make_child_window(HWND parent, int x, int y, int width, int height) {
    register_test_class();
    return CreateWindowExA(0, test_class, "child", WS_CHILD | WS_VISIBLE, x, y, width, height,
                           parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

std::vector<CreatedNotice>& created_notices() {
    static std::vector<CreatedNotice> notices;
    return notices;
}

void pump_messages() {
    MSG msg;
    // PM_REMOVE with no window filter drains all messages queued for this thread, then returns
    // without blocking.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}
