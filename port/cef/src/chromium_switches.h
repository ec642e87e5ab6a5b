// CEF's settings as the switches of Chromium's command line.
#pragma once

#include <string>
#include <vector>

#include "include/internal/cef_types.h"

namespace cef_port {

// The switches for settings, then app_switches (those CefApp added, "--name[=value]"), then the
// DevTools pipe. user_data_dir is absolute; headless adds --headless=new. first_url opens the
// first window as an app window (no tab strip, no address bar).
std::vector<std::string> ChromiumSwitches(const CefSettings& settings,
                                          const std::vector<std::string>& app_switches,
                                          const std::string& user_data_dir, bool headless,
                                          const std::string& first_url);

// The switches of a second start of Chromium that hands its work to the one running on
// user_data_dir and ends (Chromium allows one browser process per profile): the profile, and
// what the second process itself needs to start as this one did.
std::vector<std::string> SecondStartSwitches(const CefSettings& settings,
                                             const std::string& user_data_dir);

// path made absolute against current_dir ('/'-joined, "." and ".." left to the OS).
std::string AbsolutePath(const std::string& path, const std::string& current_dir);

// Neither DISPLAY nor WAYLAND_DISPLAY names a display.
bool NoDisplay();

}  // namespace cef_port
