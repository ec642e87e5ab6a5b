// The application object and the life cycle of the browser.
//
// This CEF runs Debian's Chromium as its browser process and drives it over the DevTools
// protocol (fd 3 and 4, --remote-debugging-pipe). What that cannot do as CEF did:
// - The engine's executable is never a sub-process: CefExecuteProcess always returns -1.
// - A browser's window is a PAL window standing for the Chromium window of its page; that
//   window follows its place, size and visibility (hidden = minimised, Chromium having no
//   hidden state). Only the first browser gets an app window (no tab strip, no address bar);
//   later ones, the developer tools among them, are ordinary Chromium windows.
// - Key releases, title changes and context menus are reported by a script in every frame
//   (port/cef/src/page_script.js). It cancels Chromium's own shortcuts F5, F12, Ctrl+Shift+I,
//   Ctrl+N and Ctrl+T, and every context menu: the handler's model is asked, never shown.
// - OnBeforePopup is asked for every window the page tries to open (Page.windowOpen). Chromium's
//   own window for it is always closed; a popup the handler allows opens as a new browser on
//   the same address, whose page has no script link (window.opener) to its opener.
// - OnLoadEnd reports the status the engine's own resource handler gave a document, and 200
//   for a document Chromium loaded itself. OnRenderProcessTerminated is not reported.
// - QUARNEL_CHROMIUM_STDERR=1 keeps Chromium's own log on stderr; QUARNEL_DEVTOOLS_TRACE=1
//   writes every DevTools message to stderr.
#pragma once

#include "include/cef_base.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"

class CefBrowserProcessHandler;

class CefApp : public virtual CefBase {
public:
    // process_type is empty for the browser process.
    virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                               CefRefPtr<CefCommandLine> command_line) {}
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// In a browser sub-process runs it and returns its exit code (0 or more); in the browser process
// returns -1. Chromium starts its own sub-processes, so the engine's executable is never one.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info);
// Runs the calling (UI) thread's message loop until a quit message reaches it.
void CefRunMessageLoop();
void CefQuitMessageLoop();
// Closes every browser and Chromium itself, waiting for it a bounded time.
void CefShutdown();
