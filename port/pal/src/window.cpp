// Windows: creation, destruction, the default procedure, text, fields and family.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "port/pal/src/gbk_cut.h"
#include "port/pal/src/window_table.h"

namespace pal {

WindowTable& window_table() {
    static never_destroyed<WindowTable> table;
    return table.get();
}

// Returns null for a handle that is not in the table. It does not take the lock, so callers must
// hold table.mutex.
Window* WindowTable::find(HWND window) {
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.get();
}

Window* WindowTable::find_or_error(HWND window) {
    Window* w = find(window);
    if (w == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

std::vector<HWND> WindowTable::children_of(HWND window) {
    std::vector<HWND> found;
    for (const auto& entry : windows) {
        if (entry.second->parent == window) found.push_back(entry.first);
    }
    // Creation order, so that messages go out in an order that does not depend on hashing.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<HWND> WindowTable::subtree(HWND window) {
    // A breadth-first walk. Each window's children are appended while the loop runs, so the result
    // starts with the root, then its children, then their children, and so on. DestroyWindow
    // relies on this parent-before-child order.
    std::vector<HWND> all{window};
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<HWND> children = children_of(all[i]);
        all.insert(all.end(), children.begin(), children.end());
    }
    return all;
}

// Copies the procedure under the lock and calls it after the lock is released. The procedure may
// call back into functions that take table.mutex. A handle that is not in the table gets 0 and no
// call.
LRESULT call_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WNDPROC proc = nullptr;
    {
        WindowTable& table = window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        Window* w = table.find(window);
        if (w == nullptr) return 0;
        proc = w->proc;
    }
    return proc(window, message, wparam, lparam);
}

// A result of 0 means no such window, and IsWindow and the other callers rely on that.
DWORD window_thread(HWND window) {
    if (window == nullptr) return 0;
    WindowTable& table = window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    Window* w = table.find(window);
    return w == nullptr ? 0 : w->thread;
}

namespace {

struct EndedWatch {
    HWND window;
    DWORD thread;
    std::shared_ptr<std::function<void(HWND)>> watcher;
};

// Lock held: takes the windows out of the table with their watches, which the caller then
// tells (the windows are gone by then, as the watchers expect).
std::vector<EndedWatch> remove_windows(WindowTable& table, const std::vector<HWND>& gone) {
    std::vector<EndedWatch> ended;
    for (HWND handle : gone) {
        auto it = table.windows.find(handle);
        if (it == table.windows.end()) continue;
        DWORD thread = it->second->thread;
        // Keeps the class's live-window count in step with the table.
        it->second->window_class->window_count--;
        table.windows.erase(it);
        for (auto w = table.watches.begin(); w != table.watches.end();) {
            if (w->second.window == handle) {
                ended.push_back({handle, thread, w->second.watcher});
                w = table.watches.erase(w);
            } else {
                ++w;
            }
        }
    }
    return ended;
}

// The watcher's shared_ptr is copied into the task so that it outlives this vector. Each watcher
// runs on the thread that owned its window.
void tell_ended(const std::vector<EndedWatch>& ended) {
    for (const EndedWatch& e : ended) {
        auto watcher = e.watcher;
        HWND window = e.window;
        run_on_thread(e.thread, [watcher, window] { (*watcher)(window); });
    }
}

// Only overlapped windows, neither popup nor child, get Windows-style defaults. Example: with a
// work area of 1920x1040 at the origin, the third default-placed window has default_placements at
// 2, so step is 52 and it lands at (52, 52). Its size is 1440x780. The ninth window wraps back to
// step 0.
void place_new_window(WindowTable& table, DWORD style, int& x, int& y, int& width, int& height) {
    bool overlapped = (style & (WS_POPUP | WS_CHILD)) == 0;
    if (overlapped && x == CW_USEDEFAULT) {
        // Cascade inside the work area, as Windows does for each new default-placed window.
        RECT work = work_area();
        int step = 26 * (table.default_placements++ % 8);
        x = work.left + step;
        y = work.top + step;
    }
    if (overlapped && width == CW_USEDEFAULT) {
        RECT work = work_area();
        width = (work.right - work.left) * 3 / 4;
        height = (work.bottom - work.top) * 3 / 4;
    }
    // Anything still CW_USEDEFAULT means 0 (popup and child windows, or a y given alone).
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 0;
    if (height == CW_USEDEFAULT) height = 0;
    width = std::max(width, 0);
    height = std::max(height, 0);
}

// Classifies a screen point against the window's outer frame, client area, caption and sizing
// border. insets.top covers the caption, so frame_top minus the caption height marks where the
// caption begins.
LRESULT hit_test(HWND window, LPARAM lparam) {
    POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    WindowTable& table = window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    Window* w = table.find(window);
    if (w == nullptr) return HTNOWHERE;
    RECT outer = screen_rect_locked(table, *w);
    if (pt.x < outer.left || pt.x >= outer.right || pt.y < outer.top || pt.y >= outer.bottom) {
        return HTNOWHERE;
    }
    POINT origin = client_origin_locked(table, *w);
    SIZE size = client_size(*w);
    if (pt.x >= origin.x && pt.x < origin.x + size.cx && pt.y >= origin.y &&
        pt.y < origin.y + size.cy) {
        return HTCLIENT;
    }
    // Points inside the window but outside both the client area and the caption fall through to
    // the border checks below.
    RECT insets = frame_insets(w->style, w->ex_style);
    int frame_top = insets.top;
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        frame_top -=
            GetSystemMetrics((w->ex_style & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
        if (pt.y >= outer.top + frame_top && pt.y < origin.y && pt.x >= origin.x &&
            pt.x < origin.x + size.cx) {
            return HTCAPTION;
        }
    }
    if (w->style & WS_THICKFRAME) {
        bool left = pt.x < origin.x, right = pt.x >= origin.x + size.cx;
        // top is true only above the caption band, in the top sizing edge. A corner needs both an
        // edge test and a side test.
        bool top = pt.y < outer.top + frame_top, bottom = pt.y >= origin.y + size.cy;
        if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
    }
    return HTBORDER;
}

}  // namespace

// Removes every window that belongs to the given thread and drops the watches that go with them.
void forget_thread_windows(DWORD thread) {
    WindowTable& table = window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::vector<HWND> gone;
    for (const auto& entry : table.windows) {
        if (entry.second->thread == thread) gone.push_back(entry.first);
    }
    // The thread has ended: nobody is left to run its watchers.
    remove_windows(table, gone);
}

}  // namespace pal

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    DWORD thread = GetCurrentThreadId();
    pal::WindowTable& table = pal::window_table();
    HWND handle = nullptr;
    // A message-only window is kept as a top-level window with no parent.
    if (parent == HWND_MESSAGE) parent = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        std::shared_ptr<pal::WindowClass> window_class = table.find_class(class_name);
        if (!window_class) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // Nothing new may join a family that is being taken down.
        pal::Window* parent_window = parent != nullptr ? table.find(parent) : nullptr;
        if (parent != nullptr &&
            (parent_window == nullptr || parent_window->life != pal::WindowLife::alive)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && parent == nullptr) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        // Turns any CW_USEDEFAULT values into real numbers. The placed values then also go into
        // the CREATESTRUCTA below.
        pal::place_new_window(table, style, x, y, width, height);

        auto w = std::make_shared<pal::Window>();
        // Handles grow by 4 with each creation, so sorting handles puts them in creation order,
        // which children_of relies on.
        handle = reinterpret_cast<HWND>(table.next_handle);
        table.next_handle += 4;
        w->handle = handle;
        w->window_class = window_class;
        w->proc = window_class->proc;
        // An overlapped window always has a caption; the show state comes from ShowWindow below.
        w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        if ((style & (WS_POPUP | WS_CHILD)) == 0) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
        w->ex_style = ex_style;
        if (style & WS_CHILD) {
            w->parent = parent;
            // For a child window the menu argument is its numeric id, which GWLP_ID reads back.
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else if (parent != nullptr) {
            // Ownership goes to the top-level window above the one given.
            HWND root = parent;
            while (pal::Window* p = table.find(root)) {
                if (p->parent == nullptr) break;
                root = p->parent;
            }
            w->owner = root;
        }
        w->thread = thread;
        w->instance = instance;
        // A window name that is an integer resource is not kept as text.
        if (window_name != nullptr && !IS_INTRESOURCE(window_name)) w->text = window_name;
        w->rect = RECT{x, y, x + width, y + height};
        w->normal_rect = w->rect;
        window_class->window_count++;
        table.windows[handle] = w;
    }

    // The order follows the CREATESTRUCTA fields: create parameter, instance, menu, parent, cy,
    // cx, y, x, style, name, class and extended style.
    CREATESTRUCTA cs{param, instance, menu,        parent,      height,     width,
                     y,     x,        LONG(style), window_name, class_name, ex_style};
    // A procedure that returns 0 for WM_NCCREATE cancels the creation. The window gets
    // WM_NCDESTROY and is then taken out of the table.
    if (!pal::call_window_proc(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        pal::call_window_proc(handle, WM_NCDESTROY, 0, 0);
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::remove_windows(table, {handle});
        return nullptr;
    }
    // WM_CREATE returning -1 goes through the full DestroyWindow, so the window gets both
    // WM_DESTROY and WM_NCDESTROY.
    if (pal::call_window_proc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    POINT origin{};
    SIZE size{};
    {
        // The rectangle and style are read again because the procedure may have changed them
        // during WM_CREATE.
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::Window* w = table.find(handle);
        if (w == nullptr) return nullptr;  // the procedure destroyed it
        RECT insets = pal::frame_insets(w->style, w->ex_style);
        origin = POINT{w->rect.left + insets.left, w->rect.top + insets.top};
        size = pal::client_size(*w);
    }
    pal::call_window_proc(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
    pal::call_window_proc(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    // Each step after the procedure runs checks the window again, since the procedure may already
    // have destroyed it.
    if ((style & WS_VISIBLE) && IsWindow(handle)) {
        ShowWindow(handle, (style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                           : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                                   : SW_SHOW);
    }
    return IsWindow(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
    pal::WindowTable& table = pal::window_table();
    DWORD me = GetCurrentThreadId();
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::Window* w = table.find_or_error(window);
        if (w == nullptr) return FALSE;
        // Only the owning thread may destroy a window.
        if (w->thread != me) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A window already being destroyed returns TRUE at once. That makes a DestroyWindow call
        // made from inside its own WM_DESTROY or WM_NCDESTROY a no-op.
        if (w->life == pal::WindowLife::destroying) return TRUE;
        for (const auto& entry : table.windows) {
            if (entry.second->owner == window) owned.push_back(entry.first);
        }
    }
    std::sort(owned.begin(), owned.end());
    // Owned windows go first, each as a whole, as on Windows.
    for (HWND o : owned) {
        // Owned windows on another thread are left alone.
        if (pal::window_thread(o) == me) DestroyWindow(o);
    }

    std::vector<HWND> family;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::Window* w = table.find(window);
        // The window may have gone, or started going down, while its owned windows were being
        // destroyed.
        if (w == nullptr || w->life == pal::WindowLife::destroying) return TRUE;
        family = table.subtree(window);
        for (HWND h : family) {
            pal::Window* member = table.find(h);
            // Marking the whole subtree first makes CreateWindowExA refuse new children and stops
            // nested calls from destroying it again.
            member->life = pal::WindowLife::destroying;
            member->style &= ~WS_VISIBLE;
        }
    }
    // WM_DESTROY parents first, WM_NCDESTROY children first.
    for (HWND h : family) {
        if (pal::window_thread(h) == me) pal::call_window_proc(h, WM_DESTROY, 0, 0);
    }
    for (auto it = family.rbegin(); it != family.rend(); ++it) {
        if (pal::window_thread(*it) == me) pal::call_window_proc(*it, WM_NCDESTROY, 0, 0);
    }
    std::vector<std::pair<HWND, DWORD>> queues;
    std::vector<pal::EndedWatch> ended;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        for (HWND h : family) {
            // Records each window's thread before removal, so that posted messages can be dropped
            // from the right queue once the lock is released.
            if (pal::Window* member = table.find(h)) queues.emplace_back(h, member->thread);
        }
        ended = pal::remove_windows(table, family);
    }
    for (const auto& q : queues) pal::drop_posted_to(q.first, q.second);
    pal::tell_ended(ended);
    return TRUE;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return proc == nullptr ? 0 : proc(window, message, wparam, lparam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_NCHITTEST:
            return pal::hit_test(window, lparam);
        case WM_SYSCOMMAND:
            // The low four bits of a system command are masked off before comparing.
            switch (wparam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageA(window, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(window, SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(window, SW_MAXIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(window, SW_RESTORE);
                    break;
            }
            return 0;
        case WM_SETTEXT: {
            {
                pal::WindowTable& table = pal::window_table();
                std::lock_guard<std::mutex> lock(table.mutex);
                pal::Window* w = table.find(window);
                if (w == nullptr) return FALSE;
                const char* text = reinterpret_cast<const char*>(lparam);
                w->text = text == nullptr ? "" : text;
            }
            pal::screen_window_changed(window);
            return TRUE;
        }
        case WM_GETTEXT:
            return GetWindowTextA(window, reinterpret_cast<LPSTR>(lparam),
                                  static_cast<int>(wparam));
        case WM_GETTEXTLENGTH:
            return GetWindowTextLengthA(window);
        default:
            return 0;
    }
}

BOOL IsWindow(HWND window) { return pal::window_thread(window) != 0 ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find(window);
    if (w == nullptr) return FALSE;
    // A window counts as visible only when it and every parent found in the table have WS_VISIBLE
    // set. The walk stops at a parent handle that is not in the table.
    for (; w != nullptr; w = w->parent ? table.find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
    }
    return TRUE;
}

BOOL IsZoomed(HWND window) {
    return (GetWindowLongPtrA(window, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    return (GetWindowLongPtrA(window, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND window) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find(window);
    // Follows parents only; an owner does not make a window a child.
    while (w != nullptr && w->parent != nullptr) {
        if (w->parent == parent) return TRUE;
        w = table.find(w->parent);
    }
    return FALSE;
}

BOOL UpdateWindow(HWND window) {
    // Nothing is drawn here, so nothing is ever waiting to be painted.
    return IsWindow(window);
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id) {
    DWORD thread = pal::window_thread(window);
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Every window in the table belongs to this process, so its ID is always our own.
    if (process_id != nullptr) *process_id = static_cast<DWORD>(getpid());
    return thread;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    DWORD thread = pal::window_thread(window);
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (thread == GetCurrentThreadId()) {
        // On the owning thread the window's own procedure gets WM_SETTEXT and may handle it.
        return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
    }
    // Another thread's window: Windows would wait for that thread; the text itself is ours.
    return DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR text, int max_count) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (text != nullptr && max_count > 0) text[0] = '\0';
        return 0;
    }
    if (text == nullptr || max_count <= 0) return 0;
    // gbk_cut chooses how many bytes to copy, at most max_count - 1, leaving room for the
    // terminator.
    size_t n = pal::gbk_cut(w->text.data(), w->text.size(), static_cast<size_t>(max_count - 1));
    std::memcpy(text, w->text.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

int GetWindowTextLengthA(HWND window) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find_or_error(window);
    if (w == nullptr) return 0;
    // The length in bytes of the stored text, without its terminator.
    return static_cast<int>(w->text.size());
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find_or_error(window);
    if (w == nullptr) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            // A child reports its parent; any other window reports its owner, which may be null.
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(w->ex_style);
        case GWLP_USERDATA:
            return w->user_data;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    LONG_PTR previous = 0;
    bool look_changed = false;
    {
        pal::WindowTable& table = pal::window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::Window* w = table.find_or_error(window);
        if (w == nullptr) return 0;
        switch (index) {
            case GWLP_WNDPROC:
                // call_window_proc calls the stored procedure without checking it, so a null one
                // is refused.
                if (value == 0) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                previous = reinterpret_cast<LONG_PTR>(w->proc);
                w->proc = reinterpret_cast<WNDPROC>(value);
                break;
            case GWLP_HINSTANCE:
                previous = reinterpret_cast<LONG_PTR>(w->instance);
                w->instance = reinterpret_cast<HINSTANCE>(value);
                break;
            case GWLP_ID:
                previous = w->id;
                w->id = value;
                break;
            case GWL_STYLE:
                previous = static_cast<LONG_PTR>(w->style);
                w->style = static_cast<DWORD>(value);
                look_changed = true;
                break;
            case GWL_EXSTYLE:
                previous = static_cast<LONG_PTR>(w->ex_style);
                w->ex_style = static_cast<DWORD>(value);
                look_changed = true;
                break;
            case GWLP_USERDATA:
                previous = w->user_data;
                w->user_data = value;
                break;
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
        }
    }
    // A new style may show, hide or reframe the window.
    if (look_changed) pal::notify_watchers(window);
    return previous;
}

HWND GetParent(HWND window) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find_or_error(window);
    if (w == nullptr) return nullptr;
    if (w->parent != nullptr) return w->parent;
    // A popup window answers with its owner, as on Windows.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND child, HWND new_parent) {
    HWND previous = nullptr;
    {
        pal::WindowTable& table = pal::window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        pal::Window* w = table.find(child);
        if (w == nullptr || (new_parent != nullptr && table.find(new_parent) == nullptr)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A window cannot go below itself.
        for (HWND h : table.subtree(child)) {
            if (h == new_parent) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        }
        previous = w->parent;
        w->parent = new_parent;
        // A window with a new parent loses its owner; clearing the parent leaves a null owner as
        // it was.
        if (new_parent != nullptr) w->owner = nullptr;
    }
    pal::notify_watchers(child);
    return previous;
}

HWND GetAncestor(HWND window, UINT flags) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    pal::Window* w = table.find_or_error(window);
    if (w == nullptr) return nullptr;
    switch (flags) {
        case GA_PARENT:
            return w->parent;
        case GA_ROOT:
            // Climbs parents up to the last one present in the table.
            while (w->parent != nullptr && table.find(w->parent) != nullptr) {
                w = table.find(w->parent);
            }
            return w->handle;
        case GA_ROOTOWNER:
            for (;;) {
                // Follows the parent when there is one, otherwise the owner, until neither leads
                // to a known window.
                HWND up = w->parent ? w->parent : w->owner;
                pal::Window* next = up ? table.find(up) : nullptr;
                if (next == nullptr) return w->handle;
                w = next;
            }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}
