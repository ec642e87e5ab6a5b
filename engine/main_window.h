// The engine's top-level window and the "debug_tools" windows that host the developer tools.
#pragma once

#include <windows.h>

#include <cstdint>

// The main window class's name: string 109 of the engine's resources, loaded by WinMain.
extern char main_class_name[100];
// Set by every MSG_BROWSER_CREATED; until the first, a maximised window resizes no browser.
extern int32_t browser_ready;

ATOM register_main_class(HINSTANCE instance);
ATOM register_debug_tools_class(HINSTANCE instance);
// Creates, shows and centres the main window and requests its start page. FALSE when the window
// cannot be created.
BOOL create_main_window(HINSTANCE instance, int show);

LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The top strip of the client area (rows 0 to 30) drags the window like a caption bar.
LRESULT caption_hit_test(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK debug_tools_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
