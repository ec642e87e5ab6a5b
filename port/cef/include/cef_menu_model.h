// A context menu's items.
#pragma once

#include "include/cef_base.h"

// Command ids of the browser's own items.
enum cef_menu_id_t {
    MENU_ID_BACK = 100,
    MENU_ID_FORWARD = 101,
    MENU_ID_RELOAD = 102,
    MENU_ID_PRINT = 131,
    MENU_ID_VIEW_SOURCE = 132,
};

class CefMenuModel : public virtual CefBase {
public:
    // A model of the items a page's context menu offers by default: Back, Forward, a
    // separator, Print, View source.
    static CefRefPtr<CefMenuModel> CreateDefault();

    virtual int GetCount() = 0;
    // false for an index out of range.
    virtual bool RemoveAt(int index) = 0;
    virtual bool Clear() = 0;
    virtual bool AddItem(int command_id, const CefString& label) = 0;
    virtual bool AddSeparator() = 0;
    // -1 for an index out of range or a separator.
    virtual int GetCommandIdAt(int index) = 0;
    virtual CefString GetLabelAt(int index) = 0;
};
