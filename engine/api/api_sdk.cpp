#include "engine/api/api_sdk.h"

#include <pal/path.h>
#include <shellapi.h>

#include <boost/bind/bind.hpp>
#include <boost/filesystem.hpp>
#include <utility>

#include "common/command_line.h"
#include "common/create_process.h"
#include "common/path_inside.h"
#include "common/task_pool.h"
#include "common/text.h"
#include "common/work_dir.h"
#include "engine/api/page_path.h"
#include "engine/api/print_job.h"
#include "engine/api/reply_text.h"
#include "engine/json_text.h"
#include "engine/settings.h"

namespace fs = boost::filesystem;

HWND hwnd_sdk = nullptr;

namespace {

const char status_ok[] = "ok";
const char status_success[] = "success";
const char status_no_func[] = "func not match";
// Requests the functions cannot carry out as asked: a member of a type it
// cannot hold, or an archive that does not lie below work_dir.
const char status_bad_src[] = "unvalid params, except src";
const char status_bad_file[] = "unvalid params, except file";
const char status_bad_is_restart[] = "unvalid params, except is_restart";
const char status_file_outside[] = "file not below work_dir";
// 7-Zip expands '*' and '?' in an archive name: a pattern could reach archives that the check
// below never saw.
const char status_file_wildcard[] = "file holds a wildcard";

bool has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

const char engine_version_text[] = "2.0.0.3";

fs::path program_path(const fs::path& folder, const char* name) {
    return folder / (std::string(name) + PAL_EXE_SUFFIX);
}

}  // namespace

void api_sdk::set_window(HWND window) { hwnd_sdk = window; }

std::string api_sdk::call(const std::string& mod, const std::string& func, Json::Value& params) {
    typedef std::string (api_sdk::*function)(const std::string&, const std::string&, Json::Value&);
    // Tested in this order, each name exactly and as a whole.
    static const std::pair<const char*, function> functions[] = {
        {"exit", &api_sdk::exit_engine},
        {"print", &api_sdk::print},
        {"update", &api_sdk::update},
        {"web_path", &api_sdk::web_path},
        {"unzip", &api_sdk::unzip},
        {"uploader_engine", &api_sdk::uploader_engine},
        {"engine_version", &api_sdk::engine_version},
    };
    for (const auto& entry : functions) {
        if (func == entry.first) {
            return (this->*entry.second)(mod, func, params);
        }
    }
    return status_text(status_no_func);
}

std::string api_sdk::exit_engine(const std::string&, const std::string&, Json::Value&) {
    // WM_QUIT ends the UI thread's message loop, from which the engine shuts
    // down.
    PostMessageA(hwnd_sdk, WM_QUIT, 0, 0);
    PostQuitMessage(0);
    return status_text(status_ok);
}

std::string api_sdk::print(const std::string&, const std::string&, Json::Value& params) {
    const Json::Value& src = member_of(params, "src");
    if (!readable_as_text(src)) {
        return status_text(status_bad_src);
    }
    // The task owns its copy of the markup: the request ends at once, the job
    // runs later.
    task_pool.add_task(boost::bind(&print_job, src.asString()));
    return status_text(status_success);
}

std::string api_sdk::update(const std::string&, const std::string&, Json::Value&) {
    const fs::path path_update =
        program_path(narrow_path(setting("work_dir")) / "update", "updater");
    std::string command_line;
    if (append_program(command_line, path_narrow(path_update))) {
        create_process(command_line, path_narrow(path_update.parent_path()), 5);
    }
    return status_text(status_success);
}

std::string api_sdk::web_path(const std::string&, const std::string&, Json::Value&) {
    const fs::path web = module_work_dir() / narrow_path(setting("web"));
    // Converted before escaping: a GBK character may end in the byte of a
    // backslash, which escaping would split in two. UTF-8 never hides an ASCII
    // byte inside a character.
    const std::string data = gbk_to_utf8(path_narrow(web));
    return "{\"status\":\"success\", \"data\":\"" + json_string_body(data) + "\"}";
}

std::string api_sdk::unzip(const std::string&, const std::string&, Json::Value& params) {
    const Json::Value& file = member_of(params, "file");
    // A NUL would cut the path short for the file system and the command line alike.
    if (!readable_as_text(file) || file.asString().find('\0') != std::string::npos) {
        return status_text(status_bad_file);
    }
    // The page's text is UTF-8 and may separate with '\'; a character that GBK cannot hold
    // becomes '?', so the names are looked at again once converted.
    const std::vector<std::string> names = page_path_names(file.asString());
    if (has_wildcard(file.asString())) {
        return status_text(status_file_wildcard);
    }
    const fs::path path_dst = module_work_dir();
    const fs::path path_exe = program_path(path_dst / "tool", "7z");
    fs::path relative;
    for (const std::string& name : names) {
        if (has_wildcard(name)) {
            return status_text(status_file_wildcard);
        }
        relative /= narrow_path(name);
    }
    // The archive is always a path below work_dir, so it begins with a separator and can never
    // read as a 7-Zip switch; quoting keeps it (and the target) one argument each.
    fs::path zip_file;
    if (!resolves_below(path_dst, path_dst / relative, zip_file)) {
        return status_text(status_file_outside);
    }
    // What 7-Zip gets is the resolved path: a link below work_dir may lead to a name with one.
    if (has_wildcard(zip_file.string())) {
        return status_text(status_file_wildcard);
    }
    std::string cmd = "x";
    append_argument(cmd, path_narrow(zip_file));
    append_argument(cmd, "-o" + path_narrow(path_dst));
    append_argument(cmd, "-aoa");
    ShellExecuteA(hwnd_sdk, "open", path_narrow(path_exe).c_str(), cmd.c_str(),
                  path_narrow(path_exe.parent_path()).c_str(), SW_HIDE);
    return status_text(status_ok);
}

std::string api_sdk::uploader_engine(const std::string&, const std::string&, Json::Value& params) {
    const Json::Value& is_restart = member_of(params, "is_restart");
    if (!readable_as_bool(is_restart)) {
        return status_text(status_bad_is_restart);
    }
    const fs::path path_tool = module_work_dir() / "tool";
    std::string cmd;
    int32_t hret = ERROR_INVALID_PARAMETER;
    if (append_program(cmd, path_narrow(program_path(path_tool, "run")))) {
        if (!is_restart.asBool()) {
            cmd += " -q";
        }
        hret = create_process(cmd, path_narrow(path_tool), 5);
    }
    Json::Value jv;
    jv["hret"] = hret;
    jv["status"] = "success";
    return written_line(jv);
}

std::string api_sdk::engine_version(const std::string&, const std::string&, Json::Value&) {
    Json::Value jv;
    jv["version"] = engine_version_text;
    jv["status"] = "success";
    return written_line(jv);
}
