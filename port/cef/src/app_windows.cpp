// Windows for the browsers after the first: app windows, without tab strip or address bar, as
// the first one is. The DevTools protocol only makes ordinary windows (Target.createTarget); a
// second start of Chromium on the same profile hands its --app address to the running browser,
// which opens an app window for it, and ends. The window shows a numbered placeholder until its
// browser navigates it, and its target is known by that address when Chromium attaches it.
#include <thread>

#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"
#include "port/cef/src/chromium_process.h"

namespace cef_port {
namespace {

// A second start hands its work over within a fraction of a second, and the window is there a
// moment later; one that is not there by then is made the ordinary way.
const auto kSecondStartTimeout = std::chrono::seconds(10);
const auto kAttachTimeout = std::chrono::seconds(10);

}  // namespace

bool BrowserProcess::StartAppWindow(CefRefPtr<BrowserImpl> browser, const std::string& url) {
    if (program_.empty()) return false;
    std::string placeholder;
    {
        std::lock_guard<CheckedMutex> lock(books_);
        if (gone_) return false;
        // The lowest number free: Chromium keeps each app window's place in the profile under
        // its name, so the names in use stay few.
        int number = 1;
        while (window_numbers_.count(number)) ++number;
        window_numbers_.insert(number);
        browser->books().window_number = number;
        placeholder = WindowPlaceholder(number);
        app_windows_.push_back(AppWindow{browser, placeholder, url});
    }
    std::vector<std::string> args = second_start_switches_;
    args.push_back("--app=" + placeholder);
    const std::string program = program_;
    const bool keep_stderr = keep_stderr_;
    const DWORD ui_thread = ui_thread_;
    // The thread holds nothing of this process: what it finds out it posts to the UI thread,
    // which asks the process running then.
    std::thread([program, args, keep_stderr, ui_thread, browser, placeholder] {
        if (RunToEnd(program, args, keep_stderr, kSecondStartTimeout) == 0)
            std::this_thread::sleep_for(kAttachTimeout);
        pal_post_task(ui_thread, [browser, placeholder] {
            BrowserProcess* process = Get();
            if (process) process->AppWindowMissing(browser, placeholder);
        });
    }).detach();
    return true;
}

void BrowserProcess::AppWindowMissing(CefRefPtr<BrowserImpl> browser,
                                      const std::string& placeholder) {
    std::string url;
    {
        std::lock_guard<CheckedMutex> lock(books_);
        auto it = app_windows_.begin();
        while (it != app_windows_.end() &&
               (it->browser != browser || it->placeholder != placeholder))
            ++it;
        // Attached meanwhile, or the browser closed, or another process's.
        if (it == app_windows_.end()) return;
        url = it->url;
        app_windows_.erase(it);
        int& number = browser->books().window_number;
        if (number > 0) window_numbers_.erase(number);
        number = -1;
    }
    if (!browser->IsClosed()) CreateTarget(browser, url);
}

CefRefPtr<BrowserImpl> BrowserProcess::TakeAppWindowLocked(const std::string& placeholder,
                                                           std::string* url) {
    for (auto it = app_windows_.begin(); it != app_windows_.end(); ++it) {
        if (it->placeholder != placeholder) continue;
        CefRefPtr<BrowserImpl> browser = it->browser;
        *url = it->url;
        app_windows_.erase(it);
        return browser;
    }
    return nullptr;
}

}  // namespace cef_port
