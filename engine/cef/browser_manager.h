// The engine's one browser and tab manager: CEF's life cycle, the tabs, their events and page
// scripts. Everything runs on the UI thread.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "include/cef_app.h"
#include "include/cef_browser.h"

class ClientHandler;
class ClientApp;

// One tab: a browser inside an owner window.
struct _TABINFO {
    CefRefPtr<CefBrowser> browser;
    HWND hwnd = nullptr;   // the browser's own window, once bound
    HWND owner = nullptr;  // receives the tab's notifications
    std::string url;       // current URL (GBK, decoded once the page reported it)
    std::string openUrl;   // the URL the tab was opened with
    std::string title;     // page title, UTF-8
    std::string group;
    int32_t id = 0;
};

class BrowserManager {
public:
    explicit BrowserManager(HINSTANCE instance);

    // Starts CEF; a CEF sub-process ends here with CEF's exit code.
    void InitCef();
    void SetParentWindow(HWND hwnd);
    int32_t OpenUrl(const char* url, const RECT* rect, std::string group);
    void OnBrowserCreated(CefRefPtr<CefBrowser> browser);
    void ShowTab(HWND hwnd);
    void Run();
    void CloseAll();

    _TABINFO* FindTabByOwner(HWND hwnd);
    _TABINFO* FindTabByHwnd(HWND hwnd);
    _TABINFO* FindTabByUrl(std::string url);
    _TABINFO* FindTabByCurrentUrl(std::string url);

    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode);
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title);
    void CloseTab(HWND hwnd);
    void ResizeBrowsers(const RECT* rect);
    void CreateDebugWindow(CefWindowInfo& windowInfo);
    void RunScript(std::string script);

    // Read-only views for the engine's own code and its tests.
    const std::vector<_TABINFO>& Tabs() const { return tabs; }
    CefRefPtr<ClientHandler> Handler() const;
    const std::string& LastUrl() const { return lastUrl; }

private:
    std::vector<_TABINFO> tabs;
    CefRefPtr<ClientHandler> handler;
    CefRefPtr<ClientApp> app;
    CefMainArgs mainArgs;
    HWND parent = nullptr;
    int32_t nextTabId = 0;
    std::string lastUrl;
};

// The process-wide manager, set by WinMain.
extern BrowserManager* browser_manager;
