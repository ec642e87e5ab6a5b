// Prints the command line that WinMain was handed, byte by byte in hex.
#include <cstdio>

#include <pal/process.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    if (instance == nullptr) return 3;
    for (const char* p = command_line; *p; ++p) std::printf("%02x", static_cast<unsigned char>(*p));
    std::printf("\n");
    return 7;
}
