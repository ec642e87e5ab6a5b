#include "pal/debug.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "pal/codepage.h"

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    // One write per message, so that messages from several threads do not interleave.
    std::string line = pal::gbk_to_os(text);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}
