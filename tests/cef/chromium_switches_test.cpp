// CEF settings as Chromium's switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "port/cef/src/chromium_switches.h"

namespace {

using cef_port::ChromiumSwitches;

bool Has(const std::vector<std::string>& args, const std::string& s) {
    return std::find(args.begin(), args.end(), s) != args.end();
}

// What ChromiumSwitches is given: CEF's zero defaults unless a case changes one.
struct switch_inputs {
    CefSettings settings;
    bool headless = false;
    std::string first_url;
    std::vector<std::string> app_switches;
};

// One input changed from the defaults, and the switch that must then be present; with the
// defaults no switch may begin with `absent`.
struct switch_case {
    const char* name;
    void (*set)(switch_inputs& in);
    const char* present;
    const char* absent;
};

void PrintTo(const switch_case& c, std::ostream* out) { *out << c.name; }

const switch_case switch_cases[] = {
    {"no_sandbox", [](switch_inputs& in) { in.settings.no_sandbox = 1; }, "--no-sandbox",
     "--no-sandbox"},
    // The warning bar that --no-sandbox brings is hidden with it, and only with it.
    {"no_sandbox_hides_its_warning", [](switch_inputs& in) { in.settings.no_sandbox = 1; },
     "--test-type", "--test-type"},
    {"remote_debugging_port", [](switch_inputs& in) { in.settings.remote_debugging_port = 8088; },
     "--remote-debugging-port=8088", "--remote-debugging-port"},
    {"ignore_certificate_errors",
     [](switch_inputs& in) { in.settings.ignore_certificate_errors = 1; },
     "--ignore-certificate-errors", "--ignore-certificate-errors"},
    {"user_agent", [](switch_inputs& in) { in.settings.user_agent = "UA/1"; }, "--user-agent=UA/1",
     "--user-agent"},
    {"locale", [](switch_inputs& in) { in.settings.locale = "zh-CN"; }, "--lang=zh-CN", "--lang"},
    {"no_display", [](switch_inputs& in) { in.headless = true; }, "--headless=new", "--headless"},
    {"first_url", [](switch_inputs& in) { in.first_url = "data:text/html,"; },
     "--app=data:text/html,", "--app"},
    {"app_switch", [](switch_inputs& in) { in.app_switches.push_back("--disable-web-security"); },
     "--disable-web-security", "--disable-web-security"},
};

std::vector<std::string> switches_for(const switch_case* c) {
    switch_inputs in;
    if (c) c->set(in);
    return ChromiumSwitches(in.settings, in.app_switches, "/w/.cache", in.headless, in.first_url);
}

class SettingToSwitch : public ::testing::TestWithParam<switch_case> {};

TEST_P(SettingToSwitch, PresentWhenSetAbsentByDefault) {
    EXPECT_TRUE(Has(switches_for(&GetParam()), GetParam().present));
    for (const std::string& s : switches_for(nullptr)) {
        EXPECT_NE(s.rfind(GetParam().absent, 0), 0u) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingToSwitch, ::testing::ValuesIn(switch_cases),
                         [](const ::testing::TestParamInfo<switch_case>& info) {
                             return info.param.name;
                         });

// What the engine needs whatever the settings: its profile folder, the pipe it drives Chromium
// through, and app mode, which takes away the shortcuts of Chromium's that a page cannot cancel.
TEST(ChromiumSwitches, ProfileFolderPipeAndAppModeAlways) {
    const auto args = switches_for(nullptr);
    EXPECT_TRUE(Has(args, "--user-data-dir=/w/.cache"));
    EXPECT_TRUE(Has(args, "--remote-debugging-pipe"));
    EXPECT_TRUE(Has(args, "--force-app-mode"));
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
