// Windows of another program on the X display that show windows of ours on screen: the window
// manager, its taskbar and tools like xdotool read a window's name, class and size limits from
// the X window, which is Chromium's, so that window carries our window's.
//
// One thread owns a connection of its own to the display. It finds each X window, writes the
// properties, and writes them again whenever the other program changes them (Chromium writes
// the page's title as the window's name on every change of it).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pal/codepage.h"
#include "port/pal/src/window_table.h"

// After our own headers: Xlib defines macros (None, Bool, Status) that nothing of ours may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pal {
namespace {

// The other program makes its window a moment after it was asked to.
const auto kSearchTime = std::chrono::seconds(10);
const int kSearchEveryMs = 50;

struct Shown {
    pal_screen_id id = 0;
    HWND window = nullptr;
    long pid = 0;
    std::string marker;
    std::chrono::steady_clock::time_point search_until;
    ::Window xid = 0;   // 0 until found
    bool dirty = true;  // our window changed, or the other program wrote over the properties
};

// What the X window carries for our window: its caption (UTF-8), its class name, and the size
// that a window without a sizing frame keeps.
struct Look {
    std::string name;
    std::string class_name;
    bool fixed = false;
    int width = 0;
    int height = 0;
};

struct XFreeer {
    void operator()(void* data) const { XFree(data); }
};

// The look of a live window; false once it is gone.
bool look_of(HWND handle, Look* look) {
    std::string text, class_name;
    {
        WindowTable& table = window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        Window* w = table.find(handle);
        if (w == nullptr) return false;
        text = w->text;
        class_name = w->window_class ? w->window_class->name : std::string();
        look->fixed = (w->style & WS_THICKFRAME) == 0;
        // A minimised window shows at its normal size when it comes back.
        const RECT r = (w->style & WS_MINIMIZE) ? w->normal_rect : screen_rect_locked(table, *w);
        look->width = r.right - r.left;
        look->height = r.bottom - r.top;
    }
    look->name = gbk_to_os(text);
    look->class_name = gbk_to_os(class_name);
    return true;
}

class Connection {
public:
    explicit Connection(Display* display) : display_(display) {
        root_ = DefaultRootWindow(display);
        utf8_ = XInternAtom(display, "UTF8_STRING", False);
        net_name_ = XInternAtom(display, "_NET_WM_NAME", False);
        net_icon_name_ = XInternAtom(display, "_NET_WM_ICON_NAME", False);
        net_pid_ = XInternAtom(display, "_NET_WM_PID", False);
    }

    ::Window root() const { return root_; }
    bool watched(Atom atom) const {
        return atom == XA_WM_NAME || atom == net_name_ || atom == XA_WM_ICON_NAME ||
               atom == net_icon_name_ || atom == XA_WM_CLASS || atom == XA_WM_NORMAL_HINTS;
    }

    // The top-level window of process pid whose class name holds marker; 0 when none shows
    // yet. A reparenting window manager puts it one level below its frame.
    ::Window find(long pid, const std::string& marker) {
        for (::Window top : children(root_)) {
            if (matches(top, pid, marker)) return top;
            for (::Window inner : children(top))
                if (matches(inner, pid, marker)) return inner;
        }
        return 0;
    }

    void dress(::Window xid, const Look& look) {
        // The name, and the name of the window when minimised: the caption on Windows.
        // Chromium writes WM_NAME as UTF-8 too; tools that read only WM_NAME then agree.
        for (Atom name : {net_name_, XA_WM_NAME, net_icon_name_, XA_WM_ICON_NAME})
            set_text(xid, name, utf8_, look.name);
        std::string class_hint = look.class_name;
        class_hint.push_back('\0');
        class_hint += look.class_name;
        class_hint.push_back('\0');
        set_text(xid, XA_WM_CLASS, XA_STRING, class_hint);
        if (look.fixed && look.width > 0 && look.height > 0) fix_size(xid, look.width, look.height);
    }

private:
    std::vector<::Window> children(::Window parent) {
        ::Window root_return = 0, parent_return = 0;
        ::Window* raw = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, parent, &root_return, &parent_return, &raw, &count)) return {};
        std::unique_ptr<::Window, XFreeer> list(raw);
        return raw ? std::vector<::Window>(raw, raw + count) : std::vector<::Window>();
    }

    bool matches(::Window w, long pid, const std::string& marker) {
        XClassHint hint = {nullptr, nullptr};
        if (!XGetClassHint(display_, w, &hint)) return false;
        std::unique_ptr<char, XFreeer> name(hint.res_name), klass(hint.res_class);
        if (!name || std::strstr(name.get(), marker.c_str()) == nullptr) return false;
        return pid_of(w) == pid;
    }

    long pid_of(::Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(display_, w, net_pid_, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &raw) != Success)
            return -1;
        std::unique_ptr<unsigned char, XFreeer> data(raw);
        if (!data || type != XA_CARDINAL || format != 32 || count != 1) return -1;
        return *reinterpret_cast<const long*>(data.get());
    }

    // Writes an 8-bit property unless it holds exactly that already: writing it would tell the
    // other program's and our own watchers of a change, and each side would answer the other.
    void set_text(::Window w, Atom property, Atom type, const std::string& value) {
        Atom held_type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(display_, w, property, 0, (value.size() + 8) / 4 + 1, False,
                               AnyPropertyType, &held_type, &format, &count, &after,
                               &raw) == Success) {
            std::unique_ptr<unsigned char, XFreeer> data(raw);
            if (held_type == type && format == 8 && after == 0 && count == value.size() &&
                (count == 0 || std::memcmp(data.get(), value.data(), count) == 0))
                return;
        }
        XChangeProperty(display_, w, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.data()),
                        static_cast<int>(value.size()));
    }

    // The smallest and the largest size both become the window's size; the other hints (the
    // position its program asked for, the gravity) stay the program's.
    void fix_size(::Window w, int width, int height) {
        XSizeHints hints;
        std::memset(&hints, 0, sizeof hints);
        long supplied = 0;
        if (!XGetWMNormalHints(display_, w, &hints, &supplied))
            std::memset(&hints, 0, sizeof hints);
        const long both = PMinSize | PMaxSize;
        if ((hints.flags & both) == both && hints.min_width == width &&
            hints.min_height == height && hints.max_width == width && hints.max_height == height)
            return;
        hints.flags |= both;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(display_, w, &hints);
    }

    Display* display_;
    ::Window root_ = 0;
    Atom utf8_ = 0;
    Atom net_name_ = 0;
    Atom net_icon_name_ = 0;
    Atom net_pid_ = 0;
};

int ignore_error(Display*, XErrorEvent*) {
    // A window of another program may go at any moment between two of our calls; the error
    // that follows is no reason to end the process, which is what Xlib does by default.
    return 0;
}

// A display that goes away ends Xlib's use of it; by default it ends the process too, but the
// engine goes on and ends in order when its browser does. Each connection of ours that must not
// end the process gives itself an exit handler that returns.
int report_lost_display(Display*) { return 0; }

class ScreenWindows {
public:
    pal_screen_id add(HWND window, long pid, const std::string& marker) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ && !start_locked()) return 0;
        for (const Shown& s : shown_)
            if (s.window == window && s.pid == pid && s.marker == marker) return s.id;
        Shown s;
        s.id = next_++;
        s.window = window;
        s.pid = pid;
        s.marker = marker;
        s.search_until = std::chrono::steady_clock::now() + kSearchTime;
        shown_.push_back(s);
        wake_locked();
        return s.id;
    }

    void remove(pal_screen_id id) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = shown_.begin(); it != shown_.end(); ++it) {
            if (it->id != id) continue;
            shown_.erase(it);
            return;
        }
    }

    void changed(HWND window) {
        std::lock_guard<std::mutex> lock(mutex_);
        bool any = false;
        for (Shown& s : shown_) {
            if (s.window != window) continue;
            s.dirty = true;
            any = true;
        }
        if (any) wake_locked();
    }

private:
    bool start_locked() {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') return false;
        if (wake_[0] < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        XSetErrorHandler(ignore_error);
        XSetIOErrorHandler(report_lost_display);
        Display* display = XOpenDisplay(name);
        if (display == nullptr) return false;
        running_ = true;
        // The thread lives as long as the display answers; the process may end at any time.
        std::thread([this, display] { run(display); }).detach();
        return true;
    }

    void wake_locked() {
        const char byte = 1;
        ssize_t ignored = write(wake_[1], &byte, 1);
        (void)ignored;
    }

    // What the thread found out in one round, by id.
    struct Result {
        pal_screen_id id;
        ::Window xid;
        bool drop;
    };

    void run(Display* display) {
        bool lost = false;
        XSetIOErrorExitHandler(
            display, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, &lost);
        Connection x(display);
        XSelectInput(display, x.root(), SubstructureNotifyMask);
        for (;;) {
            drain_wake();
            while (!lost && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(x, event);
            }
            if (lost) break;

            std::vector<Shown> round;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                round = shown_;
                for (Shown& s : shown_) s.dirty = false;
            }
            const auto now = std::chrono::steady_clock::now();
            std::vector<Result> results;
            bool searching = false;
            for (Shown& s : round) {
                Look look;
                if (!look_of(s.window, &look)) {
                    results.push_back({s.id, s.xid, true});
                    continue;
                }
                if (s.xid == 0) {
                    s.xid = x.find(s.pid, s.marker);
                    if (s.xid == 0) {
                        const bool give_up = now >= s.search_until;
                        searching = searching || !give_up;
                        if (give_up) results.push_back({s.id, 0, true});
                        continue;
                    }
                    XSelectInput(display, s.xid, PropertyChangeMask | StructureNotifyMask);
                    results.push_back({s.id, s.xid, false});
                    s.dirty = true;
                }
                if (s.dirty) x.dress(s.xid, look);
            }
            XFlush(display);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const Result& r : results) {
                    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
                        if (it->id != r.id) continue;
                        if (r.drop)
                            shown_.erase(it);
                        else
                            it->xid = r.xid;
                        break;
                    }
                }
            }
            // Events that came in with the replies of this round already wait in Xlib's queue,
            // where the socket no longer shows them.
            if (XPending(display) > 0) continue;
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(fds, 2, searching ? kSearchEveryMs : -1);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The display went away: whoever asks next starts again on a new connection.
        running_ = false;
        shown_.clear();
    }

    void handle(const Connection& x, const XEvent& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event.type == PropertyNotify && x.watched(event.xproperty.atom)) {
            for (Shown& s : shown_)
                if (s.xid == event.xproperty.window) s.dirty = true;
        } else if (event.type == DestroyNotify) {
            for (auto it = shown_.begin(); it != shown_.end();)
                it = it->xid == event.xdestroywindow.window ? shown_.erase(it) : std::next(it);
        }
        // Windows appearing (CreateNotify, MapNotify, ReparentNotify on the root) only end the
        // wait: the round that follows looks for what it still misses.
    }

    void drain_wake() {
        char buffer[64];
        while (read(wake_[0], buffer, sizeof buffer) > 0) {
        }
    }

    std::mutex mutex_;
    std::vector<Shown> shown_;
    pal_screen_id next_ = 1;
    bool running_ = false;
    int wake_[2] = {-1, -1};
};

ScreenWindows& screen_windows() {
    static never_destroyed<ScreenWindows> windows;
    return windows.get();
}

}  // namespace

void screen_window_changed(HWND window) { screen_windows().changed(window); }

}  // namespace pal

pal_screen_id pal_show_on_screen(HWND window, long pid, const char* marker) {
    if (!IsWindow(window) || marker == nullptr || *marker == '\0' || pid <= 0) return 0;
    return pal::screen_windows().add(window, pid, marker);
}

void pal_stop_showing(pal_screen_id id) {
    if (id != 0) pal::screen_windows().remove(id);
}
