// CEF's life cycle on Chromium: Chromium runs its own sub-processes, the UI thread's loop is
// the PAL message loop, and every browser lives in a target of the one Chromium process.
#include "include/cef_app.h"
#include "port/cef/src/browser_impl.h"
#include "port/cef/src/browser_process.h"

using cef_port::BrowserImpl;
using cef_port::BrowserProcess;

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void*) {
    return BrowserProcess::Start(settings, application);
}

void CefRunMessageLoop() {
    // Ctrl+C or a service manager's stop ends the loop like a closed main window, so the engine
    // still shuts Chromium down and runs what follows the loop.
    pal_quit_on_signals(GetCurrentThreadId());
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CefQuitMessageLoop() {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process || !pal_post_task(process->ui_thread(), [] { PostQuitMessage(0); }))
        PostQuitMessage(0);
}

void CefShutdown() { BrowserProcess::Shutdown(); }

namespace cef_port {

bool OpenBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const std::string& url,
                 bool devtools) {
    BrowserProcess* process = BrowserProcess::Get();
    if (!process || !client || process->IsGone()) return false;
    CefRefPtr<BrowserImpl> browser = new BrowserImpl(info, client, devtools);
    if (!browser->IsValid()) {
        browser->Discard();
        return false;
    }
    if (!process->OpenTarget(browser, url)) {
        DestroyWindow(browser->GetWindowHandle());
        return false;
    }
    return true;
}

}  // namespace cef_port

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings&,
                                   CefRefPtr<CefRequestContext>) {
    return cef_port::OpenBrowser(windowInfo, client, url.ToString(), false);
}
