// The engine's configuration: the parsed uicfg.json and the start-up steps that read it.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

// The parsed configuration file; null until load_config has read it. Defined with the engine's
// other process-wide objects (process_objects.cpp); used on the UI thread only.
extern Json::Value config;

// Results of validate_config.
constexpr int32_t config_ok = 0;
constexpr int32_t config_url_not_text = -4;       // site.url is not a JSON string
constexpr int32_t config_window_not_object = -5;  // window_info is not a JSON object
constexpr int32_t config_member_unreadable = -6;  // an optional member of a type it cannot hold

// Checks config's content in this order: site.url, window_info, then the optional members
// (site.web, site.virtual_domain, window_info.title/cx/cy, the elements of before), whose
// readers would otherwise meet a type they cannot convert.
int32_t validate_config(const Json::Value& config);

// The start page for u (site.url): an http(s) URL as it is, an existing file as a file URL,
// anything else as a file of the web application under the virtual domain.
std::string make_start_url(const std::string& u);

// What start-up returns when the configuration cannot be used.
constexpr int32_t config_failed = -2;

// Start-up's configuration steps: stores work_dir (the parent of exe_folder), resolves the
// command line to the configuration file (a bare name that is not found is looked up in
// exe_folder), parses it into config, checks it and stores res, web, domain and url. On a
// failure shows the "提示" message box and returns config_failed; otherwise 0.
int32_t load_config(const std::string& command_line, const std::string& exe_folder);
// The same with the running executable's folder.
int32_t load_config(const std::string& command_line);

// Starts every program named by config's before list (paths relative to work_dir), each in its
// own folder, without waiting. A program that cannot be started is skipped silently.
void run_before_programs();
