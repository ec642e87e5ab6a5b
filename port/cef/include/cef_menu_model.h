// A context menu's items.
#pragma once

#include "include/cef_base.h"

class CefMenuModel : public virtual CefBase {
public:
    virtual int GetCount() = 0;
    virtual bool RemoveAt(int index) = 0;
};
