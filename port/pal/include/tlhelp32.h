// Snapshots of the running processes, read from /proc.
#pragma once

#include "pal/process.h"

#define TH32CS_SNAPPROCESS 0x00000002

typedef struct tagPROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];  // the executable's file name (GBK), or the kernel's name for it
} PROCESSENTRY32, *PPROCESSENTRY32, *LPPROCESSENTRY32;

// Only TH32CS_SNAPPROCESS; the snapshot is taken at once and never changes afterwards.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id);
// Both fail with ERROR_INVALID_PARAMETER when entry->dwSize is below sizeof(PROCESSENTRY32),
// and with ERROR_NO_MORE_FILES after the last process.
BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);
