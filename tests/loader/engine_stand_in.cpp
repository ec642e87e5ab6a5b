// Stands in for the engine in the loader's install tree: a program with the engine's entry that
// appends the command line its WinMain was handed, byte for byte, to <work_dir>/started.txt.
#include <pal/process.h>
#include <unistd.h>

#include <fstream>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    char path[4096] = {};
    if (readlink("/proc/self/exe", path, sizeof path - 1) <= 0) return 1;
    std::string work_dir(path);
    work_dir = work_dir.substr(0, work_dir.rfind('/'));
    work_dir = work_dir.substr(0, work_dir.rfind('/'));
    std::ofstream(work_dir + "/started.txt", std::ios::app) << command_line << "\n";
    return 0;
}
