// A browser: the CEF objects the client sees (browser, host, frames) over one page target.
// Its window is a PAL child window; the Chromium window of its target follows that window.
#pragma once

#include <windows.h>

#include <json/json.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "port/cef/src/books.h"
#include "port/cef/src/thread_checks.h"

namespace cef_port {

class BrowserImpl;

class FrameImpl : public CefFrame {
public:
    FrameImpl(CefRefPtr<BrowserImpl> browser, std::string id, bool main);

    void LoadURL(const CefString& url) override;
    void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                           int start_line) override;
    bool IsMain() override { return main_; }
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;

    // What the books know of the frame: written on the reader and IO threads, read on any,
    // always under the books lock (BooksLock).
    struct Books {
        std::string id;
        std::string url;
        std::string session_id;  // the session of the target the frame's document lives in
        int context_id = 0;      // its default execution context there, 0 while unknown
        // The origin Chromium committed for the document, as that context reports it
        // ("scheme://host[:port]", "null" when opaque); empty while it has none. Unlike url,
        // nothing the page does within its document changes it. A shared worker's is the
        // address of its script.
        std::string origin;
        // The last navigation a document asked of the frame, until the frame's next document
        // request: the address, and the origin of the document that asked. A page's request
        // comes as Page.frameRequestedNavigation on the session of the renderer that runs the
        // asking document; a reload is the document's own.
        struct Navigation {
            std::string url;
            std::string origin;
        };
        Navigation asked;
        int status = 200;  // HTTP status of its document when the engine answered it
        // false from the browser's first navigation until it commits: the blank page a target
        // starts on finishes loading in between, and that is no load of the browser's.
        bool committed = true;
        CefRefPtr<BrowserImpl> browser;  // emptied when the browser has closed
    };
    // The caller holds the books lock (checked in debug builds, and by clang's analysis).
    Books& books() REQUIRES(books_mutex);

private:
    const bool main_;
    Books books_ GUARDED_BY(books_mutex);

    IMPLEMENT_REFCOUNTING(FrameImpl);
};

class BrowserImpl : public CefBrowser, public CefBrowserHost {
public:
    // UI thread: creates the browser's PAL window. IsValid() tells whether that worked. A
    // developer-tools browser shows Chromium's front end for another browser.
    BrowserImpl(const CefWindowInfo& info, CefRefPtr<CefClient> client, bool devtools = false);
    bool IsValid() const { return hwnd_ != nullptr; }
    bool IsDevTools() const { return devtools_; }
    // Lets an invalid browser go with the caller's last reference (its main frame holds one).
    void Discard();

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    void Reload() override;
    void StopLoad() override;
    int GetIdentifier() override { return id_; }
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    void CloseBrowser(bool force_close) override;
    CefWindowHandle GetWindowHandle() override { return hwnd_; }
    void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                      const CefBrowserSettings& settings,
                      const CefPoint& inspect_element_at) override;

    CefRefPtr<CefClient> client() const { return client_; }
    // What the books know of the browser: the page target and every frame by id. Written on
    // the reader thread, read on any, always under the books lock.
    struct Books {
        std::string target_id;
        std::string session_id;
        std::map<std::string, CefRefPtr<FrameImpl>> frames;
        // The number of the Chromium window that shows the browser (WindowMarker), -1 when
        // it is not one Chromium opened for it as an app window.
        int window_number = -1;
    };
    // The caller holds the books lock (checked in debug builds, and by clang's analysis).
    Books& books() REQUIRES(books_mutex);
    // The frame with id (the main frame once bound), made when first named. The caller holds
    // the books lock.
    CefRefPtr<FrameImpl> FrameLocked(const std::string& frame_id) REQUIRES(books_mutex);
    // Any thread: the page's target and session, empty while it has none. They take the
    // books lock themselves.
    std::string target_id() EXCLUDES(books_mutex);
    std::string session_id() EXCLUDES(books_mutex);
    // Sends a call to the browser's page session; dropped when it has none.
    void SendToPage(const std::string& method, const Json::Value& params);

    // UI thread: the life of the browser.
    void OnCreated();
    // The target went away without being asked (Chromium closed or crashed it, or ended):
    // closes the CEF way, through the top-level window.
    void OnTargetGone();
    // The browser's window is being destroyed: the browser closes for real.
    void OnWindowDestroyed();
    bool IsClosed() const { return closed_; }
    CefRefPtr<FrameImpl> main_frame() const { return main_frame_; }
    // Carries the PAL window's place, size and visibility to the Chromium window.
    void FollowWindow();

    // A new window that the handler allowed when the page asked about it: how it is to open
    // once Chromium reports it.
    struct AllowedWindow {
        std::string url;
        CefWindowInfo info;
        CefRefPtr<CefClient> client;
        CefBrowserSettings settings;
    };
    // UI thread: remembers an allowed window; takes the one remembered for url, if any.
    void RememberAllowedWindow(const AllowedWindow& window);
    bool TakeAllowedWindow(const std::string& url, AllowedWindow* window);

private:
    void PlaceChromiumWindow(int window_id);

    const int id_;
    const bool devtools_;
    CefRefPtr<CefClient> client_;
    HWND hwnd_ = nullptr;
    CefRefPtr<FrameImpl> main_frame_;
    Books books_ GUARDED_BY(books_mutex);
    // Read on any thread (the events check it before they reach the client).
    std::atomic<bool> closed_{false};
    // The browser's life as the client sees it, and the Chromium window that shows it: only
    // the UI thread, which made the browser, touches them (checked in debug builds).
    struct UiState {
        bool created = false;
        bool target_gone = false;
        int chromium_window = 0;
        RECT placed = {0, 0, 0, 0};
        int placed_visible = -1;
        // The X window that shows the top-level window on screen, once asked for.
        pal_screen_id shown = 0;
        std::vector<AllowedWindow> allowed;
    };
    ThreadBound<UiState> ui_;

    IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// The PAL window class of browser windows, registered once on first use.
const char* BrowserWindowClass();

// UI thread: a new browser of client, in the window that info describes, showing url; what
// CefBrowserHost::CreateBrowser does, for developer-tools browsers too. False when no browser
// can be made.
bool OpenBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const std::string& url,
                 bool devtools);

}  // namespace cef_port
