#include "pal/message_box.h"

#include <cstdlib>
#include <string>

#include "pal/codepage.h"
#include "pal/debug.h"
#include "port/pal/src/spawn.h"

namespace {

bool has_display() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

const char* dialog_kind(UINT type) {
    switch (type & 0xF0) {
        case MB_ICONHAND:
            return "--error";
        case MB_ICONEXCLAMATION:
            return "--warning";
        default:
            // Only the OK answer exists, so a question is shown as information too.
            return "--info";
    }
}

// A modal box: returns once the user has closed it. False when no dialog could be shown (no
// zenity, or a display it cannot open), so that the text still reaches someone.
bool show_dialog(const std::string& text, const std::string& caption, UINT type) {
    pal::spawn_request request;
    request.argv = {"zenity", dialog_kind(type), "--no-markup", "--title=" + caption,
                    "--text=" + text};
    DWORD error = 0;
    int code = pal::run_program(request, error);
    // zenity answers 1 both for a box closed without OK and for a display it could not open; the
    // line on standard error is the lesser harm in the first case, and the only message in the
    // second.
    return code == 0;
}

}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    std::string body = pal::gbk_to_os(text ? text : "");
    // Windows shows "Error" when the caption is null.
    std::string title = caption ? pal::gbk_to_os(caption) : std::string("Error");
    if (!has_display() || !show_dialog(body, title, type)) {
        std::string line =
            std::string(caption ? caption : "Error") + ": " + (text ? text : "") + "\n";
        OutputDebugStringA(line.c_str());
    }
    return IDOK;
}
