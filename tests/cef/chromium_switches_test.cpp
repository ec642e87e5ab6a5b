// CEF settings as Chromium's switches.
#include <gtest/gtest.h>

#include <algorithm>

#include "chromium_switches.h"

namespace {

using cef_port::ChromiumSwitches;

bool Has(const std::vector<std::string>& args, const std::string& s) {
    return std::find(args.begin(), args.end(), s) != args.end();
}

TEST(ChromiumSwitches, EngineSettingsGiveTheirSwitches) {
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.remote_debugging_port = 8088;
    settings.ignore_certificate_errors = 1;
    const auto args = ChromiumSwitches(settings, {"--disable-web-security"}, "/w/.cache", false,
                                       "data:text/html,");
    for (const char* s :
         {"--user-data-dir=/w/.cache", "--remote-debugging-port=8088",
          "--ignore-certificate-errors", "--no-sandbox", "--test-type", "--disable-web-security",
          "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--force-app-mode",
          "--remote-debugging-pipe", "--app=data:text/html,"})
        EXPECT_TRUE(Has(args, s)) << s;
    EXPECT_FALSE(Has(args, "--headless=new"));
}

TEST(ChromiumSwitches, ZeroSettingsLeaveTheirSwitchesOut) {
    const auto args = ChromiumSwitches(CefSettings(), {}, "/p", true, "");
    EXPECT_TRUE(Has(args, "--headless=new"));
    for (const auto& a : args) {
        EXPECT_NE(a.rfind("--remote-debugging-port", 0), 0u) << a;
        EXPECT_NE(a.rfind("--app", 0), 0u) << a;
        EXPECT_NE(a, "--no-sandbox");
        EXPECT_NE(a, "--ignore-certificate-errors");
    }
}

TEST(ChromiumSwitches, AppSwitchesAreNotRepeated) {
    const auto args =
        ChromiumSwitches(CefSettings(), {"--no-first-run", "--x", "--x"}, "/p", false, "");
    EXPECT_EQ(std::count(args.begin(), args.end(), "--no-first-run"), 1);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--x"), 1);
}

TEST(AbsolutePath, RelativePathsJoinTheCurrentFolder) {
    const struct {
        const char* path;
        const char* cwd;
        const char* want;
    } cases[] = {{".cache", "/opt/app/engine", "/opt/app/engine/.cache"},
                 {".cache", "/", "/.cache"},
                 {"/var/cache", "/opt", "/var/cache"},
                 {"", "/opt", "/opt"}};
    for (const auto& c : cases) EXPECT_EQ(cef_port::AbsolutePath(c.path, c.cwd), c.want) << c.path;
}

}  // namespace
