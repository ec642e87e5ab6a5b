// A window class whose procedure writes down every message it gets, for the window tests.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

struct Seen {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    DWORD thread;
};

// Handed to CreateWindowExA as the creation parameter; the procedure finds it from then on.
class Recorder {
public:
    void add(const Seen& seen) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
    }
    std::vector<Seen> all() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // The messages in the order they came, optionally only those of one window or one kind.
    std::vector<UINT> messages(HWND window = nullptr) {
        std::vector<UINT> out;
        for (const Seen& s : all()) {
            if (window == nullptr || s.window == window) out.push_back(s.message);
        }
        return out;
    }
    std::vector<Seen> of(UINT message) {
        std::vector<Seen> out;
        for (const Seen& s : all()) {
            if (s.message == message) out.push_back(s);
        }
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

    // What WM_CREATE answers (-1 refuses the window).
    LRESULT create_result = 0;
    // Runs after a message is written down; a result it gives replaces DefWindowProcA's.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> react;

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

inline LRESULT CALLBACK recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (recorder != nullptr) {
        recorder->add(Seen{window, message, wparam, lparam, GetCurrentThreadId()});
        LRESULT result = 0;
        if (recorder->react && recorder->react(window, message, wparam, lparam, &result)) {
            return result;
        }
        if (message == WM_CREATE) return recorder->create_result;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

inline const char* recording_class() {
    static const char* name = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = recording_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "pal_recording";
        RegisterClassExA(&wc);
        return "pal_recording";
    }();
    return name;
}

inline HWND make_window(Recorder* recorder, DWORD style, int x, int y, int width, int height,
                        HWND parent = nullptr, DWORD ex_style = 0) {
    return CreateWindowExA(ex_style, recording_class(), "test", style, x, y, width, height, parent,
                           nullptr, GetModuleHandleA(nullptr), recorder);
}

// Runs the calling thread's loop until WM_QUIT; gives the exit code it carried.
inline WPARAM run_loop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return msg.wParam;
}

// Takes and dispatches what is waiting, without blocking.
inline void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        DispatchMessageA(&msg);
    }
}
