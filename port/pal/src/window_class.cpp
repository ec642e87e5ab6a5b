// Window classes.
#include <strings.h>

#include "port/pal/src/window_table.h"

namespace pal {

// Returns the first match in registration order. A null name gives null. An atom passed as
// MAKEINTATOM is matched on its low word against the class atom. A string is matched
// case-insensitively, so "Edit" and "EDIT" find the same class.
std::shared_ptr<WindowClass> WindowTable::find_class(LPCSTR name) {
    if (name == nullptr) return nullptr;
    for (const auto& c : classes) {
        if (IS_INTRESOURCE(name) ? c->atom == LOWORD(reinterpret_cast<ULONG_PTR>(name))
                                 : strcasecmp(c->name.c_str(), name) == 0) {
            return c;
        }
    }
    return nullptr;
}

}  // namespace pal
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // The class name must be a real, non-empty string: registering under a bare atom is refused,
    // because the atom is assigned below rather than chosen by the caller.
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXA) || wc->lpfnWndProc == nullptr ||
        wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
        wc->lpszClassName[0] == '\0' || wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // The duplicate check runs under the same lock as the insertion, so two threads cannot both
    // register one name. Because find_class ignores case, names differing only in case collide.
    if (table.find_class(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms start at 0xC000 and only ever increase, and unregistering never frees one. After
    // 0xFFFF is handed out, the 16-bit counter wraps to 0, which ends registration for good.
    if (table.next_atom == 0) {  // every atom of the range is taken
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto c = std::make_shared<pal::WindowClass>();
    c->atom = table.next_atom++;
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->class_extra = wc->cbClsExtra;
    c->window_extra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->small_icon = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    // A string menu name is copied into the class so it outlives the caller's buffer, and
    // menu_name then points at that copy. An integer resource or null is kept as the value itself.
    if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menu_text = wc->lpszMenuName;
        c->menu_name = c->menu_text.c_str();
    } else {
        c->menu_name = wc->lpszMenuName;
    }
    table.classes.push_back(c);
    return c->atom;
}

// The instance argument is not consulted, so the class is found by name or atom alone.
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE) {
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::shared_ptr<pal::WindowClass> c = table.find_class(class_name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class still used by live windows stays registered.
    if (c->window_count > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // Removes the class by pointer identity, not by name. The local shared_ptr keeps the object
    // alive until the function returns.
    for (auto it = table.classes.begin(); it != table.classes.end(); ++it) {
        if (*it == c) {
            table.classes.erase(it);
            break;
        }
    }
    return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR class_name, LPWNDCLASSEXA wc) {
    if (wc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pal::WindowTable& table = pal::window_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::shared_ptr<pal::WindowClass> c = table.find_class(class_name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->cbSize = sizeof(WNDCLASSEXA);
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->class_extra;
    wc->cbWndExtra = c->window_extra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menu_name;
    // As on Windows, the name handed back is the caller's own.
    wc->lpszClassName = class_name;
    wc->hIconSm = c->small_icon;
    // The atom is returned as the BOOL result, and it is never 0 because atoms begin at 0xC000.
    return c->atom;
}
