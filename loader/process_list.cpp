#include "loader/process_list.h"

#include <cstdio>

namespace {
const DWORD kEndLimitMs = 5000;
}

process_map get_process_map() {
    process_map map_proc;
    PROCESSENTRY32 pe32 = {};
    pe32.dwSize = sizeof(pe32);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        std::printf(" CreateToolhelp32Snapshot\xB5\xF7\xD3\xC3\xCA\xA7\xB0\xDC\xA3\xA1 \n");
        return map_proc;
    }
    for (BOOL more = Process32First(snapshot, &pe32); more; more = Process32Next(snapshot, &pe32))
        map_proc.insert(std::make_pair(pe32.th32ProcessID, pe32));
    CloseHandle(snapshot);
    return map_proc;
}

BOOL kill_process(DWORD process_id) {
    if (process_id == GetCurrentProcessId()) return 0;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, TRUE, process_id);
    BOOL result = TerminateProcess(process, 0);
    // 7-Zip is about to overwrite the engine's files: Linux refuses to write an executable that
    // is still running, so give the engine a moment to be gone.
    if (result) WaitForSingleObject(process, kEndLimitMs);
    CloseHandle(process);
    return result;
}
