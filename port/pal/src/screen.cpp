// The screen, its work area and the system metrics.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "port/pal/src/window_table.h"

// After our own headers: Xlib defines macros (None, Bool, Status) that nothing of ours may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pal {
namespace {

// Without a display there is still a screen for windows to be centred on.
const RECT kVirtualScreen{0, 0, 1920, 1080};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreeer {
    void operator()(unsigned char* data) const { XFree(data); }
};

// Reads one CARDINAL property of the root window; empty when it is not there.
std::vector<long> root_cardinals(Display* display, ::Window root, const char* name) {
    std::vector<long> values;
    Atom property = XInternAtom(display, name, True);
    if (property == None) return values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, root, property, 0, 1024, False, XA_CARDINAL, &type, &format,
                           &count, &after, &raw) != Success) {
        return values;
    }
    std::unique_ptr<unsigned char, XFreeer> data(raw);
    // Xlib hands 32-bit items out as longs.
    if (data && type == XA_CARDINAL && format == 32) {
        const long* items = reinterpret_cast<const long*>(data.get());
        values.assign(items, items + count);
    }
    return values;
}

RECT intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The X display's default screen and the work area of the current desktop; false without a
// display that answers.
bool query_display(RECT* screen, RECT* work) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    // Xlib keeps some process-wide state; one query at a time.
    static std::mutex xlib;
    std::lock_guard<std::mutex> lock(xlib);
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
    if (!display) return false;
    int number = DefaultScreen(display.get());
    *screen = RECT{0, 0, DisplayWidth(display.get(), number), DisplayHeight(display.get(), number)};
    *work = *screen;
    ::Window root = RootWindow(display.get(), number);
    std::vector<long> areas = root_cardinals(display.get(), root, "_NET_WORKAREA");
    std::vector<long> current = root_cardinals(display.get(), root, "_NET_CURRENT_DESKTOP");
    size_t desktop = current.empty() ? 0 : static_cast<size_t>(current[0]);
    if (areas.size() < 4 * (desktop + 1)) desktop = 0;
    if (areas.size() >= 4 * (desktop + 1)) {
        const long* a = &areas[4 * desktop];
        RECT r =
            intersect(RECT{LONG(a[0]), LONG(a[1]), LONG(a[0] + a[2]), LONG(a[1] + a[3])}, *screen);
        // A work area that leaves nothing is a window manager's mistake, not a screen.
        if (r.right > r.left && r.bottom > r.top) *work = r;
    }
    return true;
}

struct Monitor {
    int unused = 0;
};
Monitor the_monitor;

HMONITOR monitor_handle() { return reinterpret_cast<HMONITOR>(&the_monitor); }

bool touches_screen(const RECT& r) {
    RECT screen = screen_bounds();
    RECT both = intersect(r, screen);
    // An empty rectangle at a point on the screen still counts as on it.
    if (r.left == r.right || r.top == r.bottom) {
        return r.left >= screen.left && r.left < screen.right && r.top >= screen.top &&
               r.top < screen.bottom;
    }
    return both.right > both.left && both.bottom > both.top;
}

HMONITOR monitor_for(const RECT& r, DWORD flags) {
    if (!touches_screen(r) && flags == MONITOR_DEFAULTTONULL) return nullptr;
    return monitor_handle();
}

}  // namespace

RECT screen_bounds() {
    RECT screen, work;
    return query_display(&screen, &work) ? screen : kVirtualScreen;
}

RECT work_area() {
    RECT screen, work;
    return query_display(&screen, &work) ? work : kVirtualScreen;
}

}  // namespace pal

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN: {
            RECT s = pal::screen_bounds();
            return s.right - s.left;
        }
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN: {
            RECT s = pal::screen_bounds();
            return s.bottom - s.top;
        }
        case SM_XVIRTUALSCREEN:
        case SM_YVIRTUALSCREEN:
            return 0;
        case SM_CXFULLSCREEN: {
            RECT w = pal::work_area();
            return w.right - w.left;
        }
        case SM_CYFULLSCREEN: {
            RECT w = pal::work_area();
            return w.bottom - w.top - GetSystemMetrics(SM_CYCAPTION);
        }
        case SM_CXMAXIMIZED: {
            RECT w = pal::work_area();
            return w.right - w.left + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
        }
        case SM_CYMAXIMIZED: {
            RECT w = pal::work_area();
            return w.bottom - w.top + 2 * GetSystemMetrics(SM_CYSIZEFRAME);
        }
        // The classic metrics of a 96-dpi desktop.
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 17;
        case SM_CYCAPTION:
            return 23;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYMENU:
            return 20;
        case SM_CYSMCAPTION:
            return 17;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 23;
        case SM_CXMIN:
            return 136;
        case SM_CYMIN:
            return 39;
        case SM_CMONITORS:
            return 1;
        default:
            return 0;
    }
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    RECT r;
    if (!GetWindowRect(window, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : pal::monitor_handle();
    return pal::monitor_for(r, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    return pal::monitor_for(RECT{point.x, point.y, point.x, point.y}, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
    if (monitor != pal::monitor_handle() || info == nullptr || info->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT screen, work;
    if (!pal::query_display(&screen, &work)) screen = work = pal::kVirtualScreen;
    info->rcMonitor = screen;
    info->rcWork = work;
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}
