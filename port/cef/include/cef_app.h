// The application object and the life cycle of the browser.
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
