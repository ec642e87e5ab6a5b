// Messages that the engine posts to its own windows.
#pragma once

#include <windows.h>

// A download ended: wParam 1 and lParam 0 on success, wParam 0 and lParam the download
// library's non-zero result on failure.
#define MSG_DOWN_COMPLETE 10025
// A download made progress: wParam and lParam are the progress callback's two values.
#define MSG_DOWN_PROCESS 10026
// A browser was created, or one of its frames finished loading: wParam is the browser's window.
#define MSG_BROWSER_CREATED 2235
