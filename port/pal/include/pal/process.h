// Processes: the running program, starting programs, ending them, and the entry point.
// Linux has no thread handle of a started program; CreateProcessA hands back a placeholder
// thread handle that only needs closing. The show state takes no effect: programs open their
// own windows as they please.
#pragma once

#include "pal/types.h"

// Executable names carry no suffix on Linux ("quarnel", "run", "7z").
#define PAL_EXE_SUFFIX ""

// The longest path the platform hands out (Linux' PATH_MAX); Windows' MAX_PATH stays 260.
#define PAL_PATH_MAX 4096

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

#define PROCESS_TERMINATE 0x0001
#define SYNCHRONIZE 0x00100000L
#define PROCESS_ALL_ACCESS 0x001FFFFF

#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_DIRECTORY 267L

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The program's entry, written by each program; pal_main calls it with the command line after
// the program's own name (arguments joined by single blanks, converted to GBK).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);

// The running executable, the only module (any module handle names it). The path is GBK; a
// buffer that is too small receives the cut, NUL-terminated path, the result is size and the
// error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size);

// Starts a program without a shell, in the caller's environment (environment must be null). With no
// application name, the command line is split by the Windows rules and its first token is the
// program: a name with a '/' is taken as written (relative names against the caller's current
// folder), a bare name is looked for in the caller's executable folder, the current folder, then
// PATH. The started program inherits no descriptor of ours and never becomes a zombie. Failures are
// reported before the call returns: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (also for a missing
// working folder), ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT, ERROR_NOT_ENOUGH_MEMORY.
BOOL CreateProcessA(LPCSTR application_name, LPSTR command_line,
                    LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, LPVOID environment, LPCSTR current_directory,
                    LPSTARTUPINFOA startup_info, LPPROCESS_INFORMATION process_information);

// A process handle waits (WaitForSingleObject) until the process has ended. Terminating sends
// SIGKILL; Linux cannot give the process an exit code of our choosing, so exit_code is unused.
HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD process_id);
BOOL TerminateProcess(HANDLE process, UINT exit_code);
DWORD GetCurrentProcessId();

void Sleep(DWORD milliseconds);

// Closes any handle this layer gave out; ERROR_INVALID_HANDLE for one it did not.
BOOL CloseHandle(HANDLE object);

// Per thread, as on Windows.
DWORD GetLastError();
void SetLastError(DWORD error);
