// The running processes, and ending one of them.
#pragma once

#include <tlhelp32.h>
#include <windows.h>

#include <map>

typedef std::map<DWORD, PROCESSENTRY32> process_map;

// Every running process by ascending id; empty when no snapshot can be taken.
process_map get_process_map();

// Terminates the process unless it is the loader itself (then 0), and waits a little for it to
// be gone; TerminateProcess's result.
BOOL kill_process(DWORD process_id);
