/*
 * Builds the reply texts: status_text escapes by hand, while written_line and status_line go
 * through jsoncpp's writer set to one compact line.
 */
#include "engine/api/reply_text.h"

#include <cstdio>

std::string json_string_body(const std::string& text) {
    std::string body;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            body += '\\';
            body += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<int>(c));
            body += escaped;
        } else {
            body += c;
        }
    }
    return body;
}

std::string status_text(const std::string& status) {
    return "{\"status\":\"" + json_string_body(status) + "\"}";
}

std::string written_line(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value) + "\n";
}

std::string status_line(const std::string& status) {
    Json::Value jv(Json::objectValue);
    jv["status"] = status;
    return written_line(jv);
}
