#pragma once

#include "include/cef_base.h"

// Chromium's renderers run Chromium's own code here, so the only call is the one the engine
// relies on: a place to register page extensions, which it leaves empty.
class CefRenderProcessHandler : public virtual CefBase {
public:
    virtual void OnWebKitInitialized() {}
};
