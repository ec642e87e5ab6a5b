// A BrowserManager with a real main window. CEF is not started here, so no browser appears by
// itself: a test opens tabs, then reports fake browsers the way CEF's callbacks would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/cef/browser_manager.h"
#include "engine/cef/client_app.h"
#include "engine/cef/client_handler.h"
#include "tests/browser_shell/fake_cef.h"

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<BrowserManager>(GetModuleHandleA(nullptr));
        browser_manager = manager.get();
        main_window = make_top_window();
        ShowWindow(main_window, SW_SHOW);  // children count as visible only under a visible parent
        manager->SetParentWindow(main_window);
        created_notices().clear();
    }

    void TearDown() override {
        pump_messages();
        manager->CloseAll();
        DestroyWindow(main_window);
        browser_manager = nullptr;
    }

    int32_t open(const std::string& url, const std::string& group = "main") {
        RECT rc = {0, 0, 800, 600};
        return manager->OpenUrl(url.c_str(), &rc, group);
    }

    // A browser whose window is a child of parent (the main window unless given).
    CefRefPtr<FakeBrowser> make_browser(const std::string& url, HWND parent = nullptr) {
        const HWND window = make_child_window(parent ? parent : main_window, 0, 0, 800, 600);
        return new FakeBrowser(window, url);
    }

    const _TABINFO& tab(size_t index) const { return manager->Tabs().at(index); }

    std::unique_ptr<BrowserManager> manager;
    HWND main_window = nullptr;
};
