// The process entry of every program: Windows hands WinMain the command line after the program's
// own name; Linux hands main the words, which are joined again here by single blanks.
#include <string>

#include "pal/codepage.h"
#include "pal/process.h"
#include "pal/resource.h"

int main(int argc, char** argv) {
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    command_line = pal::os_to_gbk(command_line);
    return WinMain(GetModuleHandleA(nullptr), nullptr, &command_line[0], SW_SHOWDEFAULT);
}
