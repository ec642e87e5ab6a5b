// Reading JSON members with the document model's conversions without ever letting its type
// errors escape: JsonCpp throws when text is asked of an array, say, and neither a request from
// the page nor a configuration file may end the process that way.
#pragma once

#include <json/json.h>

// The member key of value, or a null value when value is no object or has no such member.
// Never inserts, so it is safe on a shared value.
const Json::Value& member_of(const Json::Value& value, const char* key);

// Whether asString() answers (null, text, numbers, booleans).
bool readable_as_text(const Json::Value& value);
// Whether asInt() answers: null, booleans and numbers within the 32-bit range.
bool readable_as_int(const Json::Value& value);
// Whether asBool() answers: null, booleans and numbers.
bool readable_as_bool(const Json::Value& value);
