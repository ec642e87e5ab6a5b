// Creating the two native modules and handing them the main window. Both run once, on the UI
// thread, while the main window is created and before the first local_api request.
#pragma once

#include <windows.h>

// Creates the "win32" and "net" modules and registers them under those names.
void create_apis();
// Gives the main window to the "win32" module, then to the "net" module.
void attach_window(HWND window);
