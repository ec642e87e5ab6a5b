// JSON text written directly, for messages built in one pass (a body of megabytes goes into
// its message once, not through a tree of values and a writer).
#pragma once

#include <string>

namespace cef_port {

// Appends text as a JSON string literal, quotes included. Bytes that are not UTF-8 become
// U+FFFD, so the message always parses.
void AppendJsonString(std::string& out, const std::string& text);

}  // namespace cef_port
