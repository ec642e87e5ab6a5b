#include <pal/path.h>
#include <windows.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <sstream>

#include "common/module_path.h"
#include "engine/config.h"
#include "engine/json_text.h"
#include "engine/settings.h"

namespace fs = boost::filesystem;

namespace {

// The message-box texts are GBK, as every text the engine shows.
const char caption_notice[] = "\xcc\xe1\xca\xbe";  // 提示
const char text_parse_failed[] =                   // 配置文件解析失败
    "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe\xbd\xe2\xce\xf6\xca\xa7\xb0\xdc";
const char text_content_invalid[] =  // 配置文件内容无效
    "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe\xc4\xda\xc8\xdd\xce\xde\xd0\xa7";

int32_t refuse_config(const char* text) {
    MessageBoxA(nullptr, text, caption_notice, MB_OK | MB_ICONINFORMATION);
    return config_failed;
}

bool names_regular_file(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_regular_file(path, error);
}

// The command line is the path as it stands: no quotes removed, nothing split. A bare name that
// is not in the current folder is taken from the executable's folder.
fs::path resolve_config_path(const std::string& command_line, const fs::path& exe_folder) {
    fs::path path_config = narrow_path(command_line);
    if (!names_regular_file(path_config) && !path_config.has_extension()) {
        path_config = exe_folder / path_config;
    }
    return path_config;
}

// The whole file, or empty text when it cannot be read (missing, unreadable, or no regular
// file: a folder, a device such as /dev/zero that never ends, or a FIFO that would block start-up
// for as long as nobody writes to it). A link is followed; where it leads must be a regular file.
std::string read_whole_file(const fs::path& path) {
    if (!names_regular_file(path)) {
        return std::string();
    }
    try {
        fs::ifstream ifs(path, std::ios::binary);
        std::ostringstream content;
        content << ifs.rdbuf();
        return content.str();
    } catch (const std::exception&) {
        // libstdc++ reports reading a folder by throwing from the stream buffer.
        return std::string();
    }
}

bool parse_config_file(const fs::path& path) {
    Json::Reader reader;
    try {
        return reader.parse(read_whole_file(path), config, true);
    } catch (const Json::Exception&) {
        // The reader gives up on nesting too deep for it by throwing.
        return false;
    }
}

bool before_list_readable(const Json::Value& before) {
    if (!before.isArray() && !before.isObject()) {
        return true;  // iterating anything else starts nothing
    }
    for (const Json::Value& element : before) {
        if (!readable_as_text(element)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t validate_config(const Json::Value& config) {
    const Json::Value& site = member_of(config, "site");
    if (!member_of(site, "url").isString()) {
        return config_url_not_text;
    }
    const Json::Value& window_info = member_of(config, "window_info");
    if (!window_info.isObject()) {
        return config_window_not_object;
    }
    if (!readable_as_text(member_of(site, "web")) ||
        !readable_as_text(member_of(site, "virtual_domain")) ||
        !readable_as_text(member_of(window_info, "title")) ||
        !readable_as_int(member_of(window_info, "cx")) ||
        !readable_as_int(member_of(window_info, "cy")) ||
        !before_list_readable(member_of(config, "before"))) {
        return config_member_unreadable;
    }
    return config_ok;
}

int32_t load_config(const std::string& command_line, const std::string& exe_folder) {
    const fs::path path_cur = narrow_path(exe_folder);
    settings_map["work_dir"] = path_narrow(path_cur.parent_path());

    const fs::path path_config = resolve_config_path(command_line, path_cur);
    if (!parse_config_file(path_config)) {
        return refuse_config(text_parse_failed);
    }
    if (validate_config(config) != config_ok) {
        return refuse_config(text_content_invalid);
    }

    const Json::Value& site = config["site"];
    settings_map["res"] = path_narrow(path_config);
    settings_map["web"] = site["web"].asString();
    // make_start_url reads the domain, so it is stored first.
    settings_map["domain"] = site["virtual_domain"].asString();
    settings_map["url"] = make_start_url(site["url"].asString());
    return 0;
}

int32_t load_config(const std::string& command_line) {
    const std::string module_path = get_module_path();
    // The path comes padded with NULs; only the text before them is the path.
    const fs::path exe_path = narrow_path(module_path.c_str());
    return load_config(command_line, path_narrow(exe_path.parent_path()));
}
