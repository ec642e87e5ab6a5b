// The interface every native module offers to the local_api registry.
#pragma once

#include <json/json.h>
#include <windows.h>

#include <string>

class iapi {
public:
    // params is the whole request object, "mod" and "func" included, so a function reads its own
    // members from the same object. Returns the reply text that the page receives.
    virtual std::string call(const std::string& mod, const std::string& func,
                             Json::Value& params) = 0;
    // Modules that post to the main window keep its handle; the others need nothing.
    virtual void set_window(HWND /*window*/) {}
    virtual ~iapi() {}
};
