// settings_map: the engine's text settings, filled once by start-up before the main window
// exists and only read afterwards (from the UI and IO threads, without a lock).
#pragma once

#include <map>
#include <string>

// Keys: "work_dir", "res", "web", "domain", "url". Values are GBK text.
typedef std::map<std::string, std::string> settings_map_type;

// Defined with the engine's other process-wide objects (process_objects.cpp).
extern settings_map_type settings_map;

// The value under key, or empty text. Unlike the map's own operator[] it never inserts, so a
// reader on another thread cannot race start-up even for a key that was never written.
std::string setting(const std::string& key);
