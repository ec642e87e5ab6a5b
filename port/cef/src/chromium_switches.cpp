#include "port/cef/src/chromium_switches.h"

#include <algorithm>
#include <cstdlib>

namespace cef_port {

std::vector<std::string> ChromiumSwitches(const CefSettings& settings,
                                          const std::vector<std::string>& app_switches,
                                          const std::string& user_data_dir, bool headless,
                                          const std::string& first_url) {
    std::vector<std::string> args = {
        "--user-data-dir=" + user_data_dir, "--no-first-run",
        "--no-default-browser-check",       "--disable-background-networking",
        "--disable-component-update",       "--disable-sync",
    };
    // Chromium then keeps only a few of its own shortcuts (reload, back and forward, zoom, its
    // developer tools, cut, copy, paste), in every window. Gone are those that a page cannot
    // cancel in an ordinary window, where the browsers after the first one show: closing the
    // window, new windows and tabs, quitting. The page script cancels the few left.
    args.push_back("--force-app-mode");
    if (settings.remote_debugging_port > 0)
        args.push_back("--remote-debugging-port=" + std::to_string(settings.remote_debugging_port));
    if (settings.ignore_certificate_errors) args.push_back("--ignore-certificate-errors");
    if (settings.no_sandbox) {
        args.push_back("--no-sandbox");
        // Hides the bar that warns about the switch above.
        args.push_back("--test-type");
    }
    if (!settings.user_agent.empty())
        args.push_back("--user-agent=" + settings.user_agent.ToString());
    if (!settings.locale.empty()) args.push_back("--lang=" + settings.locale.ToString());
    if (headless) args.push_back("--headless=new");
    for (const std::string& s : app_switches)
        if (std::find(args.begin(), args.end(), s) == args.end()) args.push_back(s);
    args.push_back("--remote-debugging-pipe");
    if (!first_url.empty()) args.push_back("--app=" + first_url);
    return args;
}

std::vector<std::string> SecondStartSwitches(const CefSettings& settings,
                                             const std::string& user_data_dir) {
    std::vector<std::string> args = {"--user-data-dir=" + user_data_dir};
    // Without it, Chromium run as root stops before it looks for the running browser.
    if (settings.no_sandbox) {
        args.push_back("--no-sandbox");
        args.push_back("--test-type");
    }
    return args;
}

std::string AbsolutePath(const std::string& path, const std::string& current_dir) {
    if (!path.empty() && path[0] == '/') return path;
    std::string base = current_dir;
    if (base.empty() || base.back() != '/') base += '/';
    return path.empty() ? current_dir : base + path;
}

bool NoDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(wayland && *wayland);
}

}  // namespace cef_port
