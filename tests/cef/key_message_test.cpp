// Key releases as the native message Windows would have posted.
#include <gtest/gtest.h>

#include "port/cef/src/key_message.h"

namespace {

// Each expected lParam follows the Windows key-up layout of repeat count, scan code, extended-key
// flag, Alt context bit, previous-state bit and transition bit. The Alt-held and F10 cases expect
// WM_SYSKEYUP rather than WM_KEYUP.
TEST(KeyReleaseMessage, CarriesMessageKeyAndLparamAsWindowsSetsThem) {
    struct Case {
        const char* name;
        cef_port::KeyRelease key;
        UINT message;
        uint32_t lparam;
    };
    const Case cases[] = {
        {"F5", {116, "F5", false, false, false}, WM_KEYUP, 0xC03F0001u},
        {"F12", {123, "F12", false, false, false}, WM_KEYUP, 0xC0580001u},
        {"AltHeldF5", {116, "F5", true, false, false}, WM_SYSKEYUP, 0xE03F0001u},
        {"F10", {121, "F10", false, false, false}, WM_SYSKEYUP, 0xC0440001u},
        {"CtrlLetter", {65, "KeyA", false, true, false}, WM_KEYUP, 0xC01E0001u},
        {"ArrowIsExtended", {37, "ArrowLeft", false, false, false}, WM_KEYUP, 0xC14B0001u},
        {"RightCtrlIsExtended", {17, "ControlRight", false, true, false}, WM_KEYUP, 0xC11D0001u},
        {"UnknownKeyHasNoScanCode", {255, "Lang1", false, false, false}, WM_KEYUP, 0xC0000001u},
    };
    // The handle is only copied into the message and compared; it is never used as a window.
    HWND window = reinterpret_cast<HWND>(0x1234);
    for (const auto& c : cases) {
        MSG msg = cef_port::KeyReleaseMessage(c.key, window);
        EXPECT_EQ(msg.message, c.message) << c.name;
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(c.key.key_code)) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(msg.lParam), c.lparam) << c.name;
        EXPECT_EQ(msg.hwnd, window) << c.name;
    }
}

TEST(KeyReleaseMessage, ReleasedF5ReadsAsTheWindowsNumber) {
    // These are the F5 bits read as a signed 32-bit value: 0xC03F0001 is 3225354241, and minus
    // 2^32 that gives -1069613055. The set top bits must come through LPARAM's signed type
    // unchanged.
    MSG msg = cef_port::KeyReleaseMessage({VK_F5, "F5", false, false, false}, nullptr);
    EXPECT_EQ(static_cast<int32_t>(msg.lParam), -1069613055);
}

}  // namespace
