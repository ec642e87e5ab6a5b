// Windows for the browsers after the first: app windows, without tab strip or address bar, as
// the first one is. The DevTools protocol only makes ordinary windows (Target.createTarget); a
// second start of Chromium on the same profile hands its --app address to the running browser,
// which opens an app window for it, and ends. The window shows a numbered placeholder until its
// browser navigates it, and its target is known by that address when Chromium attaches it.
#include <thread>

#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"
#include "port/pal/src/spawn.h"

namespace cef_port {
namespace {

// A second start hands its work over within a fraction of a second, and the window is there a
// moment later; one that is not there by then is made the ordinary way.
const DWORD kSecondStartTimeoutMs = 10000;
const auto kAttachTimeout = std::chrono::seconds(10);

}  // namespace

bool BrowserProcess::StartAppWindow(CefRefPtr<BrowserImpl> browser, const std::string& url) {
    if (program_.empty()) return false;
    const int number = books_.AskForAppWindow(browser, url);
    if (number < 0) return false;
    const std::string placeholder = WindowPlaceholder(number);
    pal::spawn_request second_start;
    second_start.argv.push_back(program_);
    second_start.argv.insert(second_start.argv.end(), second_start_switches_.begin(),
                             second_start_switches_.end());
    second_start.argv.push_back("--app=" + placeholder);
    second_start.quiet = !keep_stderr_;
    const DWORD ui_thread = ui_thread_;
    // The thread holds nothing of this process: what it finds out it posts to the UI thread,
    // which asks the process running then. A second start still running by the timeout did not
    // find the running browser and became a browser of its own, which nothing of ours drives.
    std::thread([second_start, ui_thread, browser, placeholder] {
        DWORD error = 0;
        if (pal::run_program(second_start, error, kSecondStartTimeoutMs) == 0)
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
    if (!books_.AppWindowMissing(browser, placeholder, &url)) return;
    if (!browser->IsClosed()) CreateTarget(browser, url);
}

}  // namespace cef_port
