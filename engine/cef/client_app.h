// The engine's CEF application object.
#pragma once

#include "include/cef_app.h"

// Serves both the browser process, where it adds a command-line switch, and every render process,
// where it acts as its own render-process handler.
class ClientApp : public CefApp, public CefRenderProcessHandler {
public:
    ClientApp();

    void OnBeforeCommandLineProcessing(const CefString& process_type,
                                       CefRefPtr<CefCommandLine> command_line) override;
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnWebKitInitialized() override;

    IMPLEMENT_REFCOUNTING(ClientApp);
};
