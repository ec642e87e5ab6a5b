// Plain CEF value types: process arguments, settings, window information, key events.
#pragma once

#include <windows.h>

#include "include/internal/cef_string.h"

typedef HWND CefWindowHandle;
// The native message of an input event (WM_KEYUP and the like), or null.
typedef MSG* CefEventHandle;

class CefMainArgs {
public:
    CefMainArgs() : instance(nullptr) {}
    explicit CefMainArgs(HINSTANCE hInstance) : instance(hInstance) {}
    HINSTANCE instance;
};

// Every flag starts at 0 and every string empty, so a default-made CefSettings asks for nothing.
struct CefSettings {
    int single_process = 0;
    int no_sandbox = 0;
    CefString browser_subprocess_path;
    int multi_threaded_message_loop = 0;
    int windowless_rendering_enabled = 0;
    CefString cache_path;
    CefString user_agent;
    CefString locale;
    CefString log_file;
    int remote_debugging_port = 0;
    int ignore_certificate_errors = 0;
};

// Holds no fields; callers pass a default-made one.
struct CefBrowserSettings {};

struct CefPoint {
    CefPoint() : x(0), y(0) {}
    CefPoint(int x_, int y_) : x(x_), y(y_) {}
    int x;
    int y;
};

class CefWindowInfo {
public:
    // Makes the browser a child window of parent, placed at windowRect in parent's client area.
    void SetAsChild(CefWindowHandle parent, RECT windowRect) {
        // WS_VISIBLE shows the child at once, the clip styles keep it from drawing over the
        // parent's other children, and WS_TABSTOP lets Tab reach it.
        style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
        parent_window = parent;
        x = windowRect.left;
        y = windowRect.top;
        // Width and height come from the rectangle's edges: left 10, top 20, right 810, bottom 620
        // give x 10, y 20, width 800, height 600.
        width = windowRect.right - windowRect.left;
        height = windowRect.bottom - windowRect.top;
    }

    DWORD ex_style = 0;
    CefString window_name;
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CefWindowHandle parent_window = nullptr;
    HMENU menu = nullptr;
    // The browser's own window, filled in once the browser exists.
    CefWindowHandle window = nullptr;
};

// RAWKEYDOWN is 0 and is the default of CefKeyEvent::type.
enum cef_key_event_type_t {
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN,
    KEYEVENT_KEYUP,
    KEYEVENT_CHAR
};

struct CefKeyEvent {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    int is_system_key = 0;
    // A char16_t holds one UTF-16 unit, so a character beyond the Basic Multilingual Plane does
    // not fit in one field.
    char16_t character = 0;
    char16_t unmodified_character = 0;
    int focus_on_editable_field = 0;
};

enum cef_termination_status_t {
    TS_ABNORMAL_TERMINATION,
    TS_PROCESS_WAS_KILLED,
    TS_PROCESS_CRASHED,
};
typedef cef_termination_status_t TerminationStatus;

// Error codes are zero or negative: ERR_NONE is 0 and failures are below it.
enum cef_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
};
typedef cef_errorcode_t ErrorCode;

enum cef_window_open_disposition_t {
    WOD_UNKNOWN,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
};
typedef cef_window_open_disposition_t WindowOpenDisposition;

struct CefPopupFeatures {
    // Every value and its Set companion start at 0, so a default-made one names no place or size.
    int x = 0, xSet = 0, y = 0, ySet = 0, width = 0, widthSet = 0, height = 0, heightSet = 0;
};
