// The program's resource table and the stock icons and cursors.
#include <atomic>
#include <cstring>

#include <windows.h>

#include "port/pal/src/gbk_cut.h"

namespace {

// Only the pointer is kept, and icon handles point into the registered table, so that table must
// outlive every lookup and every handle made from it. Until pal_register_resources runs, this is
// null and program lookups find nothing.
std::atomic<const pal_resource_table*> program_table{nullptr};

// The image base of a Windows program, which is also the instance the entry point hands WinMain.
const uintptr_t program_module = 0x400000;

// All the groups share these two images: icon groups count both, cursor groups only the first.
const pal_icon_image stock_images[] = {{32, 32, 32}, {16, 16, 32}};

// The stock icons and cursors are the numbered ones Windows has; each gets a group of its own
// so that handles differ.
struct Stock {
    UINT id;
    pal_icon_group group;
};
const Stock stock_icons[] = {
    {32512, {32512, stock_images, 2}}, {32513, {32513, stock_images, 2}},
    {32514, {32514, stock_images, 2}}, {32515, {32515, stock_images, 2}},
    {32516, {32516, stock_images, 2}}, {32517, {32517, stock_images, 2}},
};
const Stock stock_cursors[] = {
    {32512, {32512, stock_images, 1}}, {32513, {32513, stock_images, 1}},
    {32514, {32514, stock_images, 1}}, {32515, {32515, stock_images, 1}},
    {32646, {32646, stock_images, 1}}, {32648, {32648, stock_images, 1}},
    {32649, {32649, stock_images, 1}},
};

template <size_t N>
const pal_icon_group* find_stock(const Stock (&table)[N], LPCSTR name) {
    // A name given as a string never matches; only integer ids made with MAKEINTRESOURCE are
    // looked up.
    if (!IS_INTRESOURCE(name)) return nullptr;
    // The id is the low 16 bits of the pointer value itself.
    UINT id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
    for (const Stock& s : table) {
        if (s.id == id) return &s.group;
    }
    return nullptr;
}

const pal_icon_group* find_program_icon(LPCSTR name) {
    const pal_resource_table* t = program_table.load();
    if (t == nullptr || !IS_INTRESOURCE(name)) return nullptr;
    UINT id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
    for (size_t i = 0; i < t->icon_group_count; ++i) {
        if (t->icon_groups[i].id == id) return &t->icon_groups[i];
    }
    return nullptr;
}

// Compares addresses against the stock icon groups only.
bool is_stock(const pal_icon_group* group) {
    for (const Stock& s : stock_icons) {
        if (&s.group == group) return true;
    }
    return false;
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR module_name) {
    // Only a null name, meaning the program itself, has a module; any named module fails.
    if (module_name != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(program_module);
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int max_count) {
    if (buffer == nullptr || max_count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Emptied first, so that a miss still leaves a terminated empty string.
    buffer[0] = '\0';
    const pal_resource_table* t = program_table.load();
    for (size_t i = 0; t != nullptr && i < t->string_count; ++i) {
        if (t->strings[i].id != id) continue;
        // A null text counts as empty, which returns 0 just as a miss does; only the last error
        // tells them apart.
        const char* text = t->strings[i].text != nullptr ? t->strings[i].text : "";
        // The limit leaves room for the terminator: max_count 8 lets at most 7 bytes through, and
        // buffer[7] then holds the zero.
        size_t n = pal::gbk_cut(text, std::strlen(text), static_cast<size_t>(max_count - 1));
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // A null instance means the stock icons; any other instance searches the registered table,
    // whichever module it names.
    const pal_icon_group* group =
        instance == nullptr ? find_stock(stock_icons, name) : find_program_icon(name);
    if (group == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The handle is the group's own address, which pal_icon_group_of checks back.
    return reinterpret_cast<HICON>(const_cast<pal_icon_group*>(group));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Cursors come only from the stock table, so any non-null instance fails.
    const pal_icon_group* group = instance == nullptr ? find_stock(stock_cursors, name) : nullptr;
    if (group == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(const_cast<pal_icon_group*>(group));
}

void pal_register_resources(const pal_resource_table* table) { program_table.store(table); }

const pal_icon_group* pal_icon_group_of(HICON icon) {
    // The handle becomes a group only once its address is found among the stock or registered
    // groups; any other handle gives null.
    auto group = reinterpret_cast<const pal_icon_group*>(icon);
    if (group == nullptr) return nullptr;
    if (is_stock(group)) return group;
    const pal_resource_table* t = program_table.load();
    for (size_t i = 0; t != nullptr && i < t->icon_group_count; ++i) {
        if (&t->icon_groups[i] == group) return group;
    }
    return nullptr;
}
