// Watching a window's place on screen, for the CEF stand-in.
#include "port/pal/src/window_table.h"

namespace pal {

// Collects the due calls while holding the table lock, then releases it before posting any of
// them. Each watch on the changed window or on any window in its subtree yields one call. That
// call is queued to the thread recorded for the watched window, so watchers run on that window's
// thread and never under the lock.
void notify_watchers(HWND window) {
    struct Due {
        pal_watch_id id;
        HWND window;
        DWORD thread;
    };
    screen_window_changed(window);
    std::vector<Due> due;
    {
        WindowTable& table = window_table();
        std::lock_guard<std::mutex> lock(table.mutex);
        // Returns early when nothing is watched or the window is unknown, so no subtree walk is
        // paid for an unwatched change.
        if (table.watches.empty() || table.find(window) == nullptr) return;
        for (HWND h : table.subtree(window)) {
            for (const auto& watch : table.watches) {
                if (watch.second.window == h)
                    due.push_back({watch.first, h, table.find(h)->thread});
            }
        }
    }
    for (const Due& d : due) {
        pal_watch_id id = d.id;
        HWND watched = d.window;
        // Only the id and window are captured, and the watch is looked up again by id when the
        // task runs. The callback is copied out as a shared_ptr and called after the lock is
        // released, so an unwatch during the call cannot destroy the function being run.
        run_on_thread(d.thread, [id, watched] {
            std::shared_ptr<std::function<void(HWND)>> watcher;
            {
                WindowTable& table = window_table();
                std::lock_guard<std::mutex> lock(table.mutex);
                auto it = table.watches.find(id);
                // Unwatched, or the window went, since the change: the end was told already.
                if (it == table.watches.end()) return;
                watcher = it->second.watcher;
            }
            (*watcher)(watched);
        });
    }
}

}  // namespace pal

pal_watch_id pal_watch_window(HWND window, std::function<void(HWND window)> watcher) {
    if (!watcher) return 0;
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.find(window) == nullptr) return 0;
    pal_watch_id id = table.next_watch++;
    table.watches[id] =
        pal::WindowWatch{window, std::make_shared<std::function<void(HWND)>>(std::move(watcher))};
    return id;
}

// Erasing an id that is absent does nothing. A call already queued for the id finds no watch and
// returns.
void pal_unwatch_window(pal_watch_id watch) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.watches.erase(watch);
}
