/*
 * Lets callers test a JsonCpp value before converting it, so that asString, asInt or asBool is
 * asked only of a value it can answer without throwing. member_of supplies the values to test
 * without ever adding a member.
 */
#include "engine/json_text.h"

#include <cstdint>
#include <limits>

const Json::Value& member_of(const Json::Value& value, const char* key) {
    static const Json::Value absent;
    if (!value.isObject()) {
        return absent;
    }
    // find takes a begin and end pointer, so the key's length is measured here; unlike operator[]
    // it never adds the member.
    const Json::Value* found = value.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : absent;
}

bool readable_as_text(const Json::Value& value) { return !value.isArray() && !value.isObject(); }

bool readable_as_int(const Json::Value& value) {
    // These are doubles so that realValue numbers can be compared with them; 3e9, for example, is
    // refused because it is above 2147483647.
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    switch (value.type()) {
        case Json::nullValue:
        case Json::booleanValue:
            return true;
        case Json::intValue:
            return value.asLargestInt() >= std::numeric_limits<int32_t>::min() &&
                   value.asLargestInt() <= std::numeric_limits<int32_t>::max();
        case Json::uintValue:
            return value.asLargestUInt() <=
                   static_cast<Json::LargestUInt>(std::numeric_limits<int32_t>::max());
        case Json::realValue:
            return value.asDouble() >= lowest && value.asDouble() <= highest;
        default:
            return false;
    }
}

bool readable_as_bool(const Json::Value& value) {
    return value.isNull() || value.isBool() || value.isNumeric();
}
