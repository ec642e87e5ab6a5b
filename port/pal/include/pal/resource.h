// Resources: the program's own strings and icon groups, and the system's stock icons and
// cursors.
//
// Linux executables carry no resource section, so the program hands its table to the PAL with
// pal_register_resources, from a static initialiser, before its entry point runs. There is one
// module, the running program: GetModuleHandleA(NULL) names it, and every instance handle other
// than NULL is taken to mean it. LoadIconA and LoadCursorA with a NULL instance give the stock
// IDI_ and IDC_ ones. The handles stay valid for the life of the process and need no freeing.
#pragma once

#include <cstddef>

#include "pal/types.h"

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif
#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif

#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_ERROR MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_WARNING MAKEINTRESOURCEA(32515)
#define IDI_INFORMATION MAKEINTRESOURCEA(32516)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDI_HAND IDI_ERROR
#define IDI_EXCLAMATION IDI_WARNING
#define IDI_ASTERISK IDI_INFORMATION

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)

// NULL names the running program; any other name is no module of ours (ERROR_MOD_NOT_FOUND).
HMODULE GetModuleHandleA(LPCSTR module_name);

// Copies string id, cut to max_count - 1 bytes (never inside a double-byte GBK character) and
// NUL-terminated, and gives its length; 0 and ERROR_RESOURCE_NAME_NOT_FOUND when there is no
// such string, 0 and ERROR_INVALID_PARAMETER without a buffer.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int max_count);
// An icon group of the program (MAKEINTRESOURCEA(id)), or a stock icon with a NULL instance.
// NULL and ERROR_RESOURCE_NAME_NOT_FOUND for one that does not exist; names given as text are
// not supported (the program's icons are numbered).
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// The stock cursors with a NULL instance; the program has no cursors of its own.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Not Win32: the program's resource table. Texts are GBK, as LoadStringA hands them out. An
// icon group lists its pictures; the pictures themselves are installed beside the program.
struct pal_string_resource {
    UINT id;
    const char* text;
};
struct pal_icon_image {
    int width;
    int height;
    int bits_per_pixel;
};
struct pal_icon_group {
    UINT id;
    const pal_icon_image* images;
    size_t image_count;
};
struct pal_resource_table {
    const pal_string_resource* strings;
    size_t string_count;
    const pal_icon_group* icon_groups;
    size_t icon_group_count;
};
// Registers the program's table (kept by address: it must live as long as the process). A
// later registration replaces an earlier one.
void pal_register_resources(const pal_resource_table* table);

// Not Win32: what an icon handle from LoadIconA holds; null for a handle that is no icon.
const pal_icon_group* pal_icon_group_of(HICON icon);
