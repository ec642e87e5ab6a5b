// Basic Win32 types, constants and error codes, as the system's Windows-born code expects them.
// Sizes follow the Windows ABI of a 32-bit program where the system relies on them (DWORD is
// 32 bits); pointer-sized types are pointer-sized on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

// Any nonzero value counts as true; code should test BOOL against FALSE, not TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits on every platform, as is LONG through int32_t, whereas Linux' long is 64 bits.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
// Pointer-sized, so a pointer fits into a message parameter or result.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
// Each handle gets its own incomplete struct type, so an HWND and an HDC do not convert into each
// other; HANDLE stays void*.
#define PAL_DECLARE_HANDLE(name) \
    struct name##__;             \
    typedef struct name##__* name
PAL_DECLARE_HANDLE(HWND);
PAL_DECLARE_HANDLE(HINSTANCE);
PAL_DECLARE_HANDLE(HICON);
PAL_DECLARE_HANDLE(HBRUSH);
PAL_DECLARE_HANDLE(HMENU);
PAL_DECLARE_HANDLE(HDC);
PAL_DECLARE_HANDLE(HMONITOR);
PAL_DECLARE_HANDLE(HDWP);
// The same types, not distinct handles: an HMODULE is an HINSTANCE, an HCURSOR an HICON.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;

#define WINAPI
#define CALLBACK
#define APIENTRY

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260
// All bits set, so it differs from a null handle.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define INFINITE 0xFFFFFFFFu

// MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) \
    (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b))) << 8))
// MAKELONG(1, 2) is 0x00020001; each half is cut to 16 bits first.
#define MAKELONG(a, b) \
    (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b))) << 16))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
// HIWORD(0x00020001) is 2; both macros go through DWORD_PTR so pointer-sized values are accepted.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
// Only the low 16 bits are kept: 70000 becomes 4464.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

// Error codes (GetLastError).
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_FILENAME_EXCED_RANGE 206L

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;
