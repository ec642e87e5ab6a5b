// A process's command line, as CefApp sees it before the browser starts.
#pragma once

#include <string>
#include <vector>

#include "include/cef_base.h"

class CefCommandLine : public virtual CefBase {
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    // Adds "--name" unless it is there already.
    virtual void AppendSwitch(const CefString& name) = 0;
    virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;
    virtual bool HasSwitch(const CefString& name) = 0;
    // Every switch as Chromium's command line takes it ("--name" or "--name=value").
    virtual std::vector<std::string> GetArgv() = 0;
};
