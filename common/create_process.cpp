#include "common/create_process.h"

#include <windows.h>

#include <vector>

int32_t create_process(const std::string& command_line, const std::string& working_folder,
                       uint16_t show) {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.wShowWindow = show;
    si.dwFlags = STARTF_USESHOWWINDOW;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working_folder.c_str(), &si, &pi)) {
        return static_cast<int32_t>(GetLastError());
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}
