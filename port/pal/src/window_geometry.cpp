// Where windows are: frames, rectangles, moving, sizing, showing.
#include <algorithm>

#include "port/pal/src/window_table.h"

namespace pal {

// A thick frame takes precedence over a dialog frame, which takes precedence over a thin border.
// Client and static edges are then added on top. For example, WS_THICKFRAME | WS_CAPTION with a
// size frame of 4 and a caption of 23 gives insets {4, 27, 4, 4}.
RECT frame_insets(DWORD style, DWORD ex_style) {
    int x = 0, y = 0;
    if (style & WS_THICKFRAME) {
        x = GetSystemMetrics(SM_CXSIZEFRAME);
        y = GetSystemMetrics(SM_CYSIZEFRAME);
    } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
        x = GetSystemMetrics(SM_CXFIXEDFRAME);
        y = GetSystemMetrics(SM_CYFIXEDFRAME);
    } else if (style & WS_BORDER) {
        x = GetSystemMetrics(SM_CXBORDER);
        y = GetSystemMetrics(SM_CYBORDER);
    }
    if (ex_style & WS_EX_CLIENTEDGE) {
        x += GetSystemMetrics(SM_CXEDGE);
        y += GetSystemMetrics(SM_CYEDGE);
    }
    if (ex_style & WS_EX_STATICEDGE) {
        x += GetSystemMetrics(SM_CXBORDER);
        y += GetSystemMetrics(SM_CYBORDER);
    }
    RECT insets{x, y, x, y};
    // WS_CAPTION spans two bits (WS_BORDER | WS_DLGFRAME), so both bits must be set for the
    // caption height to be added to the top inset.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        insets.top +=
            GetSystemMetrics((ex_style & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    }
    return insets;
}

// Calls client_origin_locked on the parent, which calls back into this function. The pair
// therefore climbs the parent chain up to a top-level window. A parent missing from the table
// stops the climb, and the rect is then taken as screen coordinates.
RECT screen_rect_locked(WindowTable& table, const Window& window) {
    RECT r = window.rect;
    if (window.parent != nullptr) {
        if (Window* parent = table.find(window.parent)) {
            POINT origin = client_origin_locked(table, *parent);
            r.left += origin.x;
            r.right += origin.x;
            r.top += origin.y;
            r.bottom += origin.y;
        }
    }
    return r;
}

POINT client_origin_locked(WindowTable& table, const Window& window) {
    RECT outer = screen_rect_locked(table, window);
    RECT insets = frame_insets(window.style, window.ex_style);
    return POINT{outer.left + insets.left, outer.top + insets.top};
}

// Works from the window's own outer rect only, so the lock is not needed for parents. A minimised
// window reports 0×0, and a frame larger than the rect is clamped to 0 rather than going negative.
SIZE client_size(const Window& window) {
    if (window.style & WS_MINIMIZE) return SIZE{0, 0};
    RECT insets = frame_insets(window.style, window.ex_style);
    LONG width = window.rect.right - window.rect.left - insets.left - insets.right;
    LONG height = window.rect.bottom - window.rect.top - insets.top - insets.bottom;
    return SIZE{std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

void send_move_size(HWND window, POINT old_origin, SIZE old_size, POINT new_origin, SIZE new_size,
                    WPARAM size_kind, bool size_kind_changed) {
    // A change of size kind forces WM_SIZE even when the dimensions stay the same, for example
    // when maximising to an identical size.
    bool sized = old_size.cx != new_size.cx || old_size.cy != new_size.cy || size_kind_changed;
    bool moved = old_origin.x != new_origin.x || old_origin.y != new_origin.y;
    if (!sized && !moved) return;
    DWORD thread = window_thread(window);
    // A thread of 0 means the window is gone, so nothing is sent.
    if (thread == 0) return;
    // Values are captured by copy because the lambda may run later, on the owning thread's loop.
    // WM_SIZE is always delivered before WM_MOVE.
    run_on_thread(thread, [=] {
        if (sized) {
            call_window_proc(window, WM_SIZE, size_kind, MAKELPARAM(new_size.cx, new_size.cy));
        }
        if (moved) call_window_proc(window, WM_MOVE, 0, MAKELPARAM(new_origin.x, new_origin.y));
    });
}

namespace {

// The client area's origin in the coordinates WM_MOVE reports: the parent's client area for a
// child, the screen otherwise.
POINT relative_client_origin(const Window& w) {
    // No parent lookup is needed here, because a child's rect is already in its parent's client
    // coordinates.
    RECT insets = frame_insets(w.style, w.ex_style);
    return POINT{w.rect.left + insets.left, w.rect.top + insets.top};
}

WPARAM size_kind_of(const Window& w) {
    // Minimised is checked first, so a window carrying both style bits reports SIZE_MINIMIZED.
    if (w.style & WS_MINIMIZE) return SIZE_MINIMIZED;
    if (w.style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

// Lock held: a maximised window's client area fills the work area (or its parent's client
// area), its frame lying just outside; a caption stays inside.
RECT maximized_rect(WindowTable& table, const Window& w) {
    RECT area;
    // A child maximises into its parent's client area, which starts at 0,0 in the child's
    // coordinate space. A top-level window, or one whose parent is gone, maximises into the work
    // area.
    if (w.parent != nullptr && table.find(w.parent) != nullptr) {
        SIZE size = client_size(*table.find(w.parent));
        area = RECT{0, 0, size.cx, size.cy};
    } else {
        area = work_area();
    }
    RECT insets = frame_insets(w.style, w.ex_style);
    LONG frame_top = insets.top;
    // With a caption, only the side-frame width is pushed above the area, so the caption row
    // remains inside it. For example, insets {4, 27, 4, 4} over area {0, 0, 800, 600} give {-4,
    // -4, 804, 604}.
    if ((w.style & WS_CAPTION) == WS_CAPTION) frame_top = insets.left;
    return RECT{area.left - insets.left, area.top - frame_top, area.right + insets.right,
                area.bottom + insets.bottom};
}

// A snapshot is taken under the lock, so announce can compare before and after once the lock is
// released.
struct Placement {
    POINT origin;
    SIZE size;
    WPARAM kind;
    bool visible;
    RECT rect;
};

Placement placement_of(const Window& w) {
    return Placement{relative_client_origin(w), client_size(w), size_kind_of(w),
                     (w.style & WS_VISIBLE) != 0, w.rect};
}

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Tells the window's procedure and the watchers what changed between two placements.
void announce(HWND window, const Placement& before, const Placement& after) {
    send_move_size(window, before.origin, before.size, after.origin, after.size, after.kind,
                   before.kind != after.kind);
    // Watchers hear about changes in visibility, size kind or outer rect. A child moved along with
    // its parent is not covered here; notify_watchers takes care of the windows below.
    if (before.visible != after.visible || before.kind != after.kind ||
        !same_rect(before.rect, after.rect)) {
        notify_watchers(window);
    }
}

}  // namespace

}  // namespace pal

// The client rect always starts at 0,0; only its size carries information.
BOOL GetClientRect(HWND window, LPRECT rect) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find_or_error(window);
    if (w == nullptr) return FALSE;
    SIZE size = pal::client_size(*w);
    *rect = RECT{0, 0, size.cx, size.cy};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find_or_error(window);
    if (w == nullptr) return FALSE;
    *rect = pal::screen_rect_locked(table, *w);
    return TRUE;
}

namespace {

// Adds or subtracts the client area's screen origin. For example, with the origin at (100, 50),
// ScreenToClient turns (130, 70) into (30, 20), and ClientToScreen turns it back.
BOOL shift_point(HWND window, LPPOINT point, int sign) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find_or_error(window);
    if (w == nullptr) return FALSE;
    POINT origin = pal::client_origin_locked(table, *w);
    point->x += sign * origin.x;
    point->y += sign * origin.y;
    return TRUE;
}

}  // namespace

BOOL ScreenToClient(HWND window, LPPOINT point) { return shift_point(window, point, -1); }

BOOL ClientToScreen(HWND window, LPPOINT point) { return shift_point(window, point, 1); }

// Uses the same insets as the geometry code, so a rect grown here and then passed to SetWindowPos
// yields exactly the requested client size. A menu adds SM_CYMENU above, which frame_insets itself
// never counts.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT insets = pal::frame_insets(style, ex_style);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    pal::Placement before{}, after{};
    {
        pal::WindowTable& table = pal::window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::Window* w = table.find_or_error(window);
        if (w == nullptr) return FALSE;
        before = pal::placement_of(*w);
        RECT r = w->rect;
        // A move keeps the current width and height. Any size change is then measured from the new
        // left and top.
        if (!(flags & SWP_NOMOVE)) {
            LONG width = r.right - r.left, height = r.bottom - r.top;
            r = RECT{x, y, x + width, y + height};
        }
        if (!(flags & SWP_NOSIZE)) {
            // Negative sizes are clamped to 0, so right is never left of left.
            r.right = r.left + std::max(cx, 0);
            r.bottom = r.top + std::max(cy, 0);
        }
        w->rect = r;
        // normal_rect follows only normal placements. Moving a maximised or minimised window
        // therefore leaves its restore target untouched.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal_rect = r;
        if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        after = pal::placement_of(*w);
    }
    // Runs after the lock scope has closed, since window procedures and watchers must not be
    // called under the lock.
    pal::announce(window, before, after);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The handle is just a counter starting at 1, so it is never null. The reserve call is only a
// capacity hint.
HDWP BeginDeferWindowPos(int num_windows) {
    if (num_windows < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    HDWP batch = reinterpret_cast<HDWP>(table.next_batch++);
    table.batches[batch].reserve(static_cast<size_t>(num_windows));
    return batch;
}

HDWP DeferWindowPos(HDWP batch, HWND window, HWND insert_after, int x, int y, int cx, int cy,
                    UINT flags) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.batches.find(batch);
    if (it == table.batches.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An unknown window discards the whole batch. Later DeferWindowPos or EndDeferWindowPos calls
    // on that handle then fail with ERROR_INVALID_HANDLE.
    if (table.find(window) == nullptr) {
        table.batches.erase(it);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    it->second.push_back(pal::DeferredMove{window, insert_after, x, y, cx, cy, flags});
    return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
    std::vector<pal::DeferredMove> moves;
    {
        pal::WindowTable& table = pal::window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.batches.find(batch);
        if (it == table.batches.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The moves are taken out and the batch erased under the lock, which is then released.
        // This is required because each SetWindowPos call takes the same std::mutex, which is not
        // recursive.
        moves = std::move(it->second);
        table.batches.erase(it);
    }
    BOOL all = TRUE;
    for (const pal::DeferredMove& m : moves) {
        // Every move is attempted even after a failure; the result is FALSE if any move failed.
        if (!SetWindowPos(m.window, m.insert_after, m.x, m.y, m.cx, m.cy, m.flags)) all = FALSE;
    }
    return all;
}

BOOL ShowWindow(HWND window, int command) {
    pal::Placement before{}, after{};
    {
        pal::WindowTable& table = pal::window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::Window* w = table.find_or_error(window);
        if (w == nullptr) return FALSE;
        before = pal::placement_of(*w);
        // These flags are read before the switch, so each case sees the state as it was when
        // ShowWindow was called.
        bool zoomed = (w->style & WS_MAXIMIZE) != 0;
        bool iconic = (w->style & WS_MINIMIZE) != 0;
        switch (command) {
            case SW_HIDE:
            case SW_SHOW:
            case SW_SHOWNA:
            case SW_SHOWNOACTIVATE:
                break;
            case SW_SHOWNORMAL:
            case SW_SHOWDEFAULT:
            case SW_RESTORE:
                // Restoring a window that was minimised from maximised takes it back to maximised.
                // The flag is cleared whichever branch runs.
                if (iconic && w->restore_maximized) {
                    w->style &= ~WS_MINIMIZE;
                    w->style |= WS_MAXIMIZE;
                    w->rect = pal::maximized_rect(table, *w);
                } else if (iconic || zoomed) {
                    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                    w->rect = w->normal_rect;
                }
                w->restore_maximized = false;
                break;
            case SW_SHOWMAXIMIZED:
                w->style &= ~WS_MINIMIZE;
                w->style |= WS_MAXIMIZE;
                w->rect = pal::maximized_rect(table, *w);
                w->restore_maximized = false;
                break;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
            case SW_FORCEMINIMIZE:
                // Minimising an already minimised window leaves it untouched, so its
                // restore_maximized flag and normal_rect survive.
                if (!iconic) {
                    w->restore_maximized = zoomed;
                    w->style &= ~WS_MAXIMIZE;
                    w->style |= WS_MINIMIZE;
                    // Where Windows parks a minimised window, with the size it gives it.
                    w->rect = RECT{-32000, -32000, -32000 + 160, -32000 + 28};
                }
                break;
            // No state has changed yet at this point, so an unknown command leaves the window as
            // it was.
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
        }
        // Every accepted command other than SW_HIDE makes the window visible, including the
        // minimising ones.
        if (command == SW_HIDE) {
            w->style &= ~WS_VISIBLE;
        } else {
            w->style |= WS_VISIBLE;
        }
        after = pal::placement_of(*w);
    }
    if (before.visible != after.visible) {
        // WM_SHOWWINDOW is queued before announce runs, so the procedure sees it before the
        // WM_SIZE and WM_MOVE that follow.
        pal::run_on_thread(pal::window_thread(window), [window, after] {
            pal::call_window_proc(window, WM_SHOWWINDOW, after.visible ? TRUE : FALSE, 0);
        });
    }
    pal::announce(window, before, after);
    // Returns whether the window was visible before the call, not whether it is visible after it.
    return before.visible ? TRUE : FALSE;
}
