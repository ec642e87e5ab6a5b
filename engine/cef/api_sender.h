// Who may call the native modules. The browser runs with web security off, so a frame of any
// origin could request local_api; only the application's own documents and workers are
// answered: those of the virtual domain and of the start page's origin (any local file when
// the start page is one). They are known by the origin the browser committed for them, never
// by an address, which a page rewrites at will (history.replaceState).
#pragma once

#include <string>

// The origin of an address as "scheme://host[:port]" in lower case, without a default port;
// "file:" for every local file; a blob: address has the origin of the address inside it.
// Empty for addresses without an origin of their own (data:, about:, error pages), and for
// "null", an opaque origin.
std::string url_origin(const std::string& url);

// Whether a local_api request may be answered. initiator: the origin of the document or worker
// that made it, or that started the navigation that makes it (empty or "null" when none or an
// opaque one); redirect: it follows a redirect, which another server may have answered with any
// address at all, so it is never answered.
bool api_sender_allowed(const std::string& initiator, bool redirect);

// Why a refused request was refused, for the trace: frame_url is the address of the request's
// frame (empty when none is known); navigation, whether it loads that frame's document.
std::string api_refusal(const std::string& frame_url, const std::string& initiator, bool navigation,
                        bool redirect);
