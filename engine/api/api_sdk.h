// The "win32" module: quitting, printing, the updater, the web folder, unpacking archives,
// handing an engine package to the loader and the engine's version.
#pragma once

#include <windows.h>

#include <string>

#include "engine/api/iapi.h"

class api_sdk : public iapi {
public:
    api_sdk() {}
    ~api_sdk() override {}

    std::string call(const std::string& mod, const std::string& func, Json::Value& params) override;
    void set_window(HWND window) override;

    // The functions, in the order call() matches them. Each gets call()'s arguments unchanged.
    virtual std::string exit_engine(const std::string& mod, const std::string& func,
                                    Json::Value& params);
    virtual std::string print(const std::string& mod, const std::string& func, Json::Value& params);
    virtual std::string update(const std::string& mod, const std::string& func,
                               Json::Value& params);
    virtual std::string web_path(const std::string& mod, const std::string& func,
                                 Json::Value& params);
    virtual std::string unzip(const std::string& mod, const std::string& func, Json::Value& params);
    virtual std::string uploader_engine(const std::string& mod, const std::string& func,
                                        Json::Value& params);
    virtual std::string engine_version(const std::string& mod, const std::string& func,
                                       Json::Value& params);
};

// The main window, stored by set_window before the first request and only read afterwards
// (request functions, print jobs), without a lock.
extern HWND hwnd_sdk;
