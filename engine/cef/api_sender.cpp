#include "engine/cef/api_sender.h"

#include "common/ascii_case.h"
#include "engine/settings.h"

namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool application_origin(const std::string& origin) {
    // An empty origin never matches, even where a setting has no origin either.
    if (origin.empty()) return false;
    return origin == url_origin(setting("domain")) || origin == url_origin(setting("url"));
}

}  // namespace

std::string url_origin(const std::string& url) {
    const size_t colon = url.find(':');
    // The scheme must be one or more scheme characters before the first colon; "c:\dir" gives
    // scheme "c" and so empty text.
    if (colon == std::string::npos || colon == 0) return std::string();
    for (size_t i = 0; i < colon; ++i) {
        if (!is_scheme_char(url[i])) return std::string();
    }
    const std::string scheme = ascii_lowered(url.substr(0, colon));
    if (scheme == "file") return "file:";
    if (scheme == "blob") return url_origin(url.substr(colon + 1));
    if (scheme != "http" && scheme != "https") return std::string();

    // The authority: after the slashes, up to the path, query or fragment (a backslash ends it
    // too, as browsers read http addresses), without the user's name and password.
    size_t start = colon + 1;
    while (start < url.size() && (url[start] == '/' || url[start] == '\\')) ++start;
    const size_t end = url.find_first_of("/\\?#", start);
    std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    authority = ascii_lowered(authority);
    const std::string default_port = scheme == "http" ? ":80" : ":443";
    const size_t bracket = authority.rfind(']');  // an IPv6 address holds colons of its own
    const size_t port = authority.rfind(':');
    if (port != std::string::npos && (bracket == std::string::npos || port > bracket) &&
        authority.compare(port, std::string::npos, default_port) == 0) {
        authority.erase(port);
    }
    // A host that is missing, or a port with no host, gives no origin.
    if (authority.empty() || authority[0] == ':') return std::string();
    return scheme + "://" + authority;
}

bool api_sender_allowed(const std::string& initiator, bool redirect) {
    // Any redirect is refused, whatever the origin of the address that started it.
    return !redirect && application_origin(url_origin(initiator));
}

std::string api_refusal(const std::string& frame_url, const std::string& initiator, bool navigation,
                        bool redirect) {
    const std::string frame =
        "a frame of " + (frame_url.empty() ? std::string("no known address") : frame_url);
    if (redirect) return "reached through a redirect, in " + frame;
    const std::string origin = url_origin(initiator);
    // Empty initiator text counts as an unknown origin; text that gives no origin counts as
    // opaque.
    const std::string of = !origin.empty()     ? origin
                           : initiator.empty() ? std::string("no known origin")
                                               : std::string("an opaque origin");
    if (navigation) return "a navigation of " + frame + ", started by a document of " + of;
    // The usual case names the frame alone: its address tells the document's origin unless the
    // page has rewritten it.
    if (!origin.empty() && origin == url_origin(frame_url)) return "requested by " + frame;
    return "requested by " + frame + ", whose document is of " + of;
}
