/*
 * Formats printf-style text into an exactly sized buffer, measured first, and sends it to the
 * debugger.
 */
#include "common/debug_print.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

void debug_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring consumes its va_list, so it gets a copy.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n >= 0) {
        std::vector<char> text(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        OutputDebugStringA(text.data());
    }
    va_end(args);
}
