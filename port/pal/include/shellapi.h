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
