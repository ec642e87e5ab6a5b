// The reply texts of the native modules, all made here so that each kind is written one way.
// Two forms stand side by side, as the page has always seen them: the literal status replies,
// compact and without a line feed ({"status":"ok"}), and the written replies of a JSON object,
// compact with one line feed at the end. Text goes out as it is, never as \u escapes.
#pragma once

#include <json/json.h>

#include <string>

// {"status":"<status>"}, no line feed.
std::string status_text(const std::string& status);

// value written compactly (members in ascending order of their keys), then one line feed.
std::string written_line(const Json::Value& value);

// {"status":"<status>"} in the written form: with one line feed.
std::string status_line(const std::string& status);

// text as a JSON string body, without the quotes: quotes and backslashes escaped, control
// characters as \u00xx; every other byte, UTF-8 included, as it is.
std::string json_string_body(const std::string& text);
