#include "engine/cef/client_app.h"

ClientApp::ClientApp() {}

void ClientApp::OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                              CefRefPtr<CefCommandLine> command_line) {
    // Every process type alike: a page loaded from elsewhere (a file:// start page, say) still
    // calls the virtual domain.
    command_line->AppendSwitch("disable-web-security");
}

void ClientApp::OnWebKitInitialized() {}
