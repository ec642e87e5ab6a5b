// The virtual domain: the engine answers two kinds of URL under the `domain` setting itself,
// "local_api" (the native modules) and "local_static/" (the web application's files); every
// other request is left to the browser's own loading. Runs on CEF's IO thread.
//
// Its entry is ClientHandler::GetResourceHandler, defined in virtual_domain.cpp: a handler that
// serves the request, or none for a URL on neither road.
#pragma once

#include <string>

// The MIME type served for a URL's extension (".png", ".css", ".html", ".htm"; else "*/*").
std::string mime_type_for(const std::string& extension);
