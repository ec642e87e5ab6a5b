#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_menu_model.h"

class CefContextMenuParams : public virtual CefBase {
public:
    virtual int GetXCoord() = 0;
    virtual int GetYCoord() = 0;
};

class CefContextMenuHandler : public virtual CefBase {
public:
    // Called before a context menu is shown; a menu left empty is not shown.
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params,
                                     CefRefPtr<CefMenuModel> model) {}
};
