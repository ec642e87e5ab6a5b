// The engine's only trace: printf-style text to the debugger output.
#pragma once

void debug_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
