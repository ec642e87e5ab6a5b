/*
 * Registers the main and debug_tools window classes, builds the borderless main window from
 * config's window_info and handles its messages. create_main_window needs load_config to have run,
 * because it reads config and the "url" setting. It hands the window to the modules and to the
 * browser manager before it opens the start page. main_wnd_proc passes download messages on to the
 * page as script calls and uses browser_ready to decide whether maximising resizes the browsers.
 */
#include "engine/main_window.h"

#include <boost/format.hpp>
#include <string>

#include "engine/api/create_apis.h"
#include "engine/cef/browser_manager.h"
#include "engine/config.h"
#include "engine/json_text.h"
#include "engine/settings.h"
#include "engine/window_messages.h"

char main_class_name[100] = "";
int32_t browser_ready = 0;

namespace {

// Ids of the two icon groups: the large one for hIcon, the small one for hIconSm.
const WORD icon_large = 107;
const WORD icon_small = 108;
const char debug_tools_class[] = "debug_tools";
// The strip along the top of the client area that drags the window (rows 0 to 30, inclusive).
const LONG caption_bottom = 30;

ATOM register_class(HINSTANCE instance, const char* name, WNDPROC procedure) {
    WNDCLASSEXA wcex = {};
    wcex.cbSize = sizeof(WNDCLASSEXA);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = procedure;
    wcex.cbClsExtra = 0;
    wcex.cbWndExtra = 0;
    wcex.hInstance = instance;
    wcex.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(icon_large));
    wcex.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wcex.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wcex.lpszMenuName = nullptr;
    wcex.lpszClassName = name;
    wcex.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(icon_small));
    return RegisterClassExA(&wcex);
}

// Centres an unowned window on the work area of its nearest monitor, kept inside that area.
void center_window(HWND window) {
    RECT rc_window;
    GetWindowRect(window, &rc_window);
    const LONG width = rc_window.right - rc_window.left;
    const LONG height = rc_window.bottom - rc_window.top;

    MONITORINFO info = {};
    info.cbSize = sizeof(MONITORINFO);
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    const RECT& work = info.rcWork;

    // Example: with a work area of 0..1920 by 0..1040 and an 800x600 window, left is 960-400 = 560
    // and top is 520-300 = 220. The clamps below act only when the window overhangs the area; a
    // window larger than the area ends up pinned to its left or top edge.
    LONG left = (work.left + work.right) / 2 - width / 2;
    LONG top = (work.top + work.bottom) / 2 - height / 2;
    if (left + width > work.right) {
        left = work.right - width;
    }
    if (left < work.left) {
        left = work.left;
    }
    if (top + height > work.bottom) {
        top = work.bottom - height;
    }
    if (top < work.top) {
        top = work.top;
    }
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// %1% receives wParam as unsigned and %2% receives lParam as signed, so wParam 1 with lParam 0
// gives "down_complete(1, 0);".
void run_page_call(const char* format, WPARAM wParam, LPARAM lParam) {
    // As a 32-bit Windows message carries them.
    browser_manager->RunScript(
        (boost::format(format) % static_cast<uint32_t>(wParam) % static_cast<int32_t>(lParam))
            .str());
}

}  // namespace

ATOM register_main_class(HINSTANCE instance) {
    return register_class(instance, main_class_name, main_wnd_proc);
}

ATOM register_debug_tools_class(HINSTANCE instance) {
    return register_class(instance, debug_tools_class, debug_tools_wnd_proc);
}

BOOL create_main_window(HINSTANCE instance, int show) {
    const Json::Value& window_info = member_of(config, "window_info");
    // validate_config, which load_config ran, has checked that window_info is an object and that
    // title, cx and cy have types these conversions accept; an absent member reads as empty text
    // or 0.
    const std::string titles = member_of(window_info, "title").asString();
    int width = member_of(window_info, "cx").asInt();
    int height = member_of(window_info, "cy").asInt();
    // A value of -1 for cx or cy takes the primary screen's full size along that axis.
    if (width == -1) {
        width = GetSystemMetrics(SM_CXSCREEN);
    }
    if (height == -1) {
        height = GetSystemMetrics(SM_CYSCREEN);
    }

    const HWND window =
        CreateWindowExA(0, main_class_name, titles.c_str(), WS_POPUP | WS_BORDER | WS_SYSMENU,
                        CW_USEDEFAULT, 0, width, height, nullptr, nullptr, instance, nullptr);
    if (!window) {
        return FALSE;
    }

    RECT rc_windows;
    GetClientRect(window, &rc_windows);
    // The modules know the main window before the first browser exists, and so before the page
    // can make its first local_api request.
    create_apis();
    attach_window(window);
    browser_manager->SetParentWindow(window);
    const std::string url_prefix;
    const std::string url = url_prefix + setting("url") + "?a=1&b=2";
    browser_manager->OpenUrl(url.c_str(), &rc_windows, "main");

    ShowWindow(window, show);
    center_window(window);
    UpdateWindow(window);
    return TRUE;
}

LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            break;
        case WM_SIZE:
            // Before the first browser exists there is nothing to fit.
            if (wParam == SIZE_MAXIMIZED && browser_ready != 0) {
                RECT rc;
                GetClientRect(window, &rc);
                browser_manager->ResizeBrowsers(&rc);
            }
            break;
        case WM_NCHITTEST:
            return caption_hit_test(window, message, wParam, lParam);
        case MSG_BROWSER_CREATED:
            // Set and never cleared, so a later MSG_BROWSER_CREATED for a finished frame load just
            // sets it again.
            browser_ready = 1;
            break;
        case MSG_DOWN_COMPLETE:
            run_page_call("down_complete(%1%, %2%);", wParam, lParam);
            break;
        case MSG_DOWN_PROCESS:
            run_page_call("down_process(%1%, %2%);", wParam, lParam);
            break;
        default:
            break;
    }
    // Every message still reaches DefWindowProcA, including those handled above; only WM_NCHITTEST
    // returns early.
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT caption_hit_test(HWND window, UINT /*message*/, WPARAM /*wParam*/, LPARAM lParam) {
    POINT pt;
    // Screen coordinates are signed 16-bit values, so a point on a monitor left of or above the
    // primary one keeps its negative value.
    pt.x = static_cast<int16_t>(LOWORD(lParam));
    pt.y = static_cast<int16_t>(HIWORD(lParam));
    ScreenToClient(window, &pt);

    RECT rcClient;
    GetClientRect(window, &rcClient);
    const RECT rcCaption = {0, 0, rcClient.right, caption_bottom};
    // HTCAPTION makes Windows treat a press here as a drag of the title bar; every other point,
    // the border included, answers HTCLIENT.
    if (pt.x >= rcCaption.left && pt.x <= rcCaption.right && pt.y >= rcCaption.top &&
        pt.y <= rcCaption.bottom) {
        OutputDebugStringA("hitting\r\n");
        return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT CALLBACK debug_tools_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}
