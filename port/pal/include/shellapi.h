// Starting a document or program through the shell's verbs. Only "open" on a program exists
// here; no shell ever interprets the parameters.
#pragma once

#include "pal/process.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// Starts file with parameters (split by the Windows rules for command lines) in directory,
// without waiting. SW_HIDE sends the program's standard input and output to /dev/null. The
// result is greater than 32 on success, else one of the SE_ERR_ values.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT show);

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040

typedef struct _SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCSTR lpClass;
    HANDLE hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;

// As ShellExecuteA; with SEE_MASK_NOCLOSEPROCESS, hProcess receives the started process (to be
// closed by the caller). hInstApp receives ShellExecuteA's result.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);
