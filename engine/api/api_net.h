// The "net" module: "down" downloads a file into a folder under work_dir, one at a time, and
// reports progress and outcome to the main window.
#pragma once

#include <windows.h>

#include <string>

#include "engine/api/iapi.h"

class api_net : public iapi {
public:
    api_net() {}
    ~api_net() override {}

    std::string call(const std::string& mod, const std::string& func, Json::Value& params) override;
    void set_window(HWND window) override;

    // Request members: "link", the http(s) URL whose last element names the saved file, and
    // "save_to", the folder under work_dir that receives it. Answers at once; the download runs
    // on task_pool.
    virtual std::string down(const std::string& mod, const std::string& func, Json::Value& params);
};

// The main window, target of the download messages: stored by set_window before the first
// request and only read afterwards (IO thread, pool workers, the library's callback).
extern HWND hwnd_net;
