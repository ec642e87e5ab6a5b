// The native message of a key release, as Windows would have posted it, built from what the
// page's keyup event tells.
#pragma once

#include <windows.h>

#include <string>

namespace cef_port {

struct KeyRelease {
    int key_code = 0;  // KeyboardEvent.keyCode: Chromium gives the Windows virtual-key code
    std::string code;  // KeyboardEvent.code: the physical key
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
};

// The set-1 scan code of a physical key (KeyboardEvent.code), 0 when unknown; extended is set
// for the keys that carry the E0 prefix.
int ScanCodeFor(const std::string& code, bool* extended);

// WM_KEYUP, or WM_SYSKEYUP for F10 and for any key released while Alt is held. lParam: repeat
// count 1, the scan code in bits 16-23, the extended flag in bit 24, bit 29 when Alt is held,
// bits 30 and 31 set as for every release. It is the 32-bit value zero-extended, as 64-bit
// Windows delivers it.
MSG KeyReleaseMessage(const KeyRelease& key, HWND window);

}  // namespace cef_port
