// What the window, message-queue and screen sources share inside the PAL.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <windows.h>

#include "pal/never_destroyed.h"

namespace pal {

struct WindowClass {
    ATOM atom = 0;
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int class_extra = 0;
    int window_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON small_icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menu_name = nullptr;  // an integer resource, or points into menu_text
    std::string menu_text;
    int window_count = 0;
};

enum class WindowLife { alive, destroying };

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> window_class;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;  // child windows only
    HWND owner = nullptr;   // top-level windows only
    DWORD thread = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    std::string text;
    // The outer rectangle: in the parent's client coordinates for a child, else on screen.
    RECT rect{};
    // Where a maximised or minimised window goes back to.
    RECT normal_rect{};
    LONG_PTR user_data = 0;
    // A minimised window that was maximised before goes back to maximised.
    bool restore_maximized = false;
    WindowLife life = WindowLife::alive;
};

struct WindowWatch {
    HWND window = nullptr;
    std::shared_ptr<std::function<void(HWND)>> watcher;
};

struct DeferredMove {
    HWND window;
    HWND insert_after;
    int x, y, cx, cy;
    UINT flags;
};

// Everything about windows and classes, under one lock. Window procedures and watchers are never
// called with the lock held.
struct WindowTable {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<pal_watch_id, WindowWatch> watches;
    std::unordered_map<HDWP, std::vector<DeferredMove>> batches;
    uintptr_t next_handle = 0x10000;
    ATOM next_atom = 0xC000;
    pal_watch_id next_watch = 1;
    uintptr_t next_batch = 1;
    int default_placements = 0;

    // Lock held for all of these.
    Window* find(HWND window);
    // As find, and an unknown window sets ERROR_INVALID_WINDOW_HANDLE for the caller to return.
    Window* find_or_error(HWND window);
    // The class registered under name, or under an atom given as MAKEINTATOM; null if none.
    std::shared_ptr<WindowClass> find_class(LPCSTR name);
    std::vector<HWND> children_of(HWND window);
    // The window and everything below it (children and owned windows), parents first.
    std::vector<HWND> subtree(HWND window);
};

WindowTable& window_table();

// The frame around the client area that a style gives (lock not needed).
RECT frame_insets(DWORD style, DWORD ex_style);
// Lock held: the window's outer rectangle and the origin of its client area, on screen.
RECT screen_rect_locked(WindowTable& table, const Window& window);
POINT client_origin_locked(WindowTable& table, const Window& window);
SIZE client_size(const Window& window);

// Runs fn on the thread that owns the windows: now when that is the calling thread, else in
// that thread's loop.
void run_on_thread(DWORD thread, std::function<void()> fn);
// Calls the window's procedure on the calling thread; 0 when the window is gone.
LRESULT call_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Owner thread of a live window, 0 when there is none.
DWORD window_thread(HWND window);
// Tells the watchers of window and of every window below it, each on its own thread, and the
// X window that shows it (screen_window.cpp).
void notify_watchers(HWND window);
// The window's caption, class, style or size may have changed: its X window is to carry them.
void screen_window_changed(HWND window);
// Sends WM_MOVE and WM_SIZE as the client area changed from (origin, size) before.
void send_move_size(HWND window, POINT old_origin, SIZE old_size, POINT new_origin, SIZE new_size,
                    WPARAM size_kind, bool size_kind_changed);

// The screen and its work area, as GetSystemMetrics and GetMonitorInfoA give them.
RECT screen_bounds();
RECT work_area();

// Message queues.
void drop_posted_to(HWND window, DWORD thread);
// Called when a thread's queue goes away: its windows go with it, without messages.
void forget_thread_windows(DWORD thread);

}  // namespace pal
