// The engine's entry point.
#include <windows.h>

#include "engine/cef/browser_manager.h"
#include "engine/cef/client_app.h"
#include "engine/cef/client_handler.h"
#include "engine/config.h"
#include "engine/main_window.h"

namespace {

const UINT string_class_name = 109;

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR lpCmdLine,
                   int nCmdShow) {
    // Never destroyed: CEF and the window procedure use it until the process ends.
    static BrowserManager manager(hInstance);
    browser_manager = &manager;
    browser_manager->InitCef();

    if (load_config(lpCmdLine ? lpCmdLine : "") != 0) {
        // Chromium is already running; it must not outlive a start-up that goes no further.
        CefShutdown();
        return config_failed;
    }
    run_before_programs();

    LoadStringA(hInstance, string_class_name, main_class_name, sizeof(main_class_name));
    register_main_class(hInstance);
    register_debug_tools_class(hInstance);
    if (!create_main_window(hInstance, nCmdShow)) {
        CefShutdown();
        return 0;
    }

    browser_manager->Run();
    run_before_programs();
    return 0;
}
