// Who may call the native modules. The browser runs with web security off, so a frame of any
// origin could request local_api; only the application's own documents are answered: those of
// the virtual domain and of the start page's origin (any local file when the start page is one).
#pragma once

#include <string>

// The origin of an address as "scheme://host[:port]" in lower case, without a default port;
// "file:" for every local file; a blob: address has the origin of the address inside it.
// Empty for addresses without an origin of their own (data:, about:, error pages).
std::string url_origin(const std::string& url);

// Whether a local_api request may be answered. frame_url: the address of the document of the
// frame the request belongs to. A navigation (navigation true) belongs to the frame it loads
// into, which another frame may have started, so its referrer must be the application's too.
bool api_sender_allowed(const std::string& frame_url, bool navigation, const std::string& referrer);
