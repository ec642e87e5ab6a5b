// A CEF client for the tests: serves pages from a table on the IO thread and records every
// callback the browser makes, with a message pump that runs the UI thread until a condition.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_client.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"

// Runs the calling thread's message loop until done() holds or timeout passes.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // The deadline is fixed once at entry. Each pass first drains every queued message and only
    // then checks done(), so a condition that a just-dispatched callback makes true is seen in the
    // same pass. Even a zero timeout gets one full pass.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG msg;
        // A null window handle takes messages for every window of the calling thread as well as
        // its thread messages. PM_REMOVE keeps the same message from being dispatched again on the
        // next pass.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        // done() has already been checked on this pass, so reaching the deadline still gives the
        // condition one last chance before false is returned.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The short sleep keeps an idle loop from spinning a core. It also means a condition is
        // noticed up to about 5 ms late.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void PumpFor(std::chrono::milliseconds time) {
    // The condition is never true, so this pumps for the whole time, and the false result is
    // dropped.
    PumpUntil([] { return false; }, time);
}

// One object implements every handler and each getter returns this, so all callbacks land in the
// same set of fields below.
class TestClient : public CefClient,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefDisplayHandler,
                   public CefRequestHandler,
                   public CefContextMenuHandler,
                   public CefKeyboardHandler {
public:
    // One OnLoadEnd record: the frame's URL at that moment, whether it was the main frame, and the
    // status code as passed.
    struct Load {
        std::string url;
        bool main;
        int status;
    };

    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    // Served bodies by URL (the query included), with their MIME type.
    void Serve(const std::string& url, const std::string& mime, const std::string& body) {
        // The lock is needed because GetResourceHandler reads pages_ on another thread. Serving a
        // URL again replaces its earlier MIME type and body.
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[url] = {mime, body};
    }
    std::vector<std::string> Requested() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, so the caller can iterate while requests keep being
        // appended.
        return requested_;
    }

    // A request as the client was asked about it.
    struct Asked {
        std::string url;
        std::string frame_url;
        std::string initiator;
        bool redirect;
    };
    std::vector<Asked> Asks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return asks_;
    }
    // When set, answers every request in place of the table; it may throw, as a faulty
    // handler does.
    void AnswerWith(std::function<CefRefPtr<CefResourceHandler>(CefRefPtr<CefRequest>)> answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }

    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>,
                                                     CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request) override {
        // The lock is held across the answer_ call too. An answer function that calls Serve,
        // Requested, Asks or AnswerWith would therefore deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string url = request->GetURL();
        // The request is recorded before any answer is chosen. Unknown URLs and answers that throw
        // still show up in Requested and Asks, and lock_guard releases the mutex if answer_
        // throws.
        requested_.push_back(url);
        // A null frame is recorded with an empty frame URL.
        asks_.push_back({url, frame ? frame->GetURL().ToString() : std::string(),
                         request->GetInitiatorOrigin(), request->IsRedirect()});
        // When an answer function is set, the table is not consulted at all.
        if (answer_) return answer_(request);
        auto it = pages_.find(url);
        // Lookup is an exact string match, so a URL that differs only in its query gets no handler
        // from here.
        if (it == pages_.end()) return nullptr;
        std::string body = it->second.second;
        // Every served page gets status 200 "OK", no extra headers, and the MIME type stored with
        // it.
        return new CefStreamResourceHandler(200, "OK", it->second.first, CefResponse::HeaderMap(),
                                            CefStreamReader::CreateForData(&body[0], body.size()));
    }

    void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus) override {
        ++terminated;
    }

    bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                       const CefString&, WindowOpenDisposition, bool, const CefPopupFeatures&,
                       CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override {
        ++popups;
        popup_urls.push_back(url);
        // In CEF, returning true cancels the popup. With allow_popups false, every popup is
        // therefore counted and blocked, though its URL is still kept.
        return !allow_popups;
    }
    // These references keep each created browser alive for as long as the vector holds it.
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { created.push_back(browser); }
    bool DoClose(CefRefPtr<CefBrowser>) override {
        ++do_close;
        // Returning false lets the close go ahead; the counter only shows how often it was asked.
        return false;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
        // Only the identifier is kept here, not a reference to the closing browser.
        closed.push_back(browser->GetIdentifier());
    }
    void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) override {
        starts.push_back(frame->GetURL());
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
        loads.push_back({frame->GetURL(), frame->IsMain(), status});
        // Kept in step with loads, so load_frames[i] is the frame that produced loads[i].
        load_frames.push_back(frame);
    }
    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
        titles.push_back(title);
    }
    void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                             CefRefPtr<CefContextMenuParams>,
                             CefRefPtr<CefMenuModel> model) override {
        // Only the item count is recorded; the menu is left as the browser built it.
        menu_items.push_back(model->GetCount());
    }
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent&,
                    CefEventHandle os_event) override {
        // On Windows the native event is a MSG pointer, so the message itself is copied. Events
        // without one are skipped here, but they still trigger the reload below.
        if (os_event) keys.push_back(*os_event);
        if (!after_key_reload.empty()) {
            browser->Reload();
            // The script is sent right after the reload is requested, to whatever document the
            // main frame then holds. Returning false leaves the key to normal handling.
            browser->GetMainFrame()->ExecuteJavaScript(after_key_reload, "", 0);
        }
        return false;
    }

    // Exact, case-sensitive match against every title seen so far.
    bool HasTitle(const std::string& title) const {
        for (const auto& t : titles)
            if (t == title) return true;
        return false;
    }
    int MainLoadsOf(const std::string& url) const {
        int n = 0;
        // The bool adds 1 only when both parts hold. For example, loads of ("a", main), ("a", not
        // main) and ("a", main) give 2 for "a".
        for (const auto& l : loads) n += l.main && l.url == url;
        return n;
    }

    // The public fields are written by the callbacks without mutex_; only the request data below
    // is guarded by it.
    bool allow_popups = false;
    // When set, a key release reloads the page and then runs this script, as the engine does.
    std::string after_key_reload;
    int popups = 0;
    std::vector<std::string> popup_urls;
    int do_close = 0;
    int terminated = 0;
    std::vector<CefRefPtr<CefBrowser>> created;
    std::vector<int> closed;
    std::vector<std::string> starts;
    std::vector<Load> loads;
    std::vector<CefRefPtr<CefFrame>> load_frames;
    std::vector<std::string> titles;
    std::vector<int> menu_items;
    std::vector<MSG> keys;

private:
    std::mutex mutex_;
    // Maps each URL to its MIME type (first) and body (second).
    std::map<std::string, std::pair<std::string, std::string>> pages_;
    std::vector<std::string> requested_;
    std::vector<Asked> asks_;
    std::function<CefRefPtr<CefResourceHandler>(CefRefPtr<CefRequest>)> answer_;

    // Gives the client CEF reference counting, so it must be created with new and held through
    // CefRefPtr.
    IMPLEMENT_REFCOUNTING(TestClient);
};
