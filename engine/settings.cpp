/*
 * Looks the key up with find and returns empty text when it is missing.
 */
#include "engine/settings.h"

std::string setting(const std::string& key) {
    const auto found = settings_map.find(key);
    return found == settings_map.end() ? std::string() : found->second;
}
