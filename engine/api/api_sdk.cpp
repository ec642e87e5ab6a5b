#include "api/api_sdk.h"

#include <pal/path.h>
#include <shellapi.h>

#include <boost/bind/bind.hpp>
#include <boost/filesystem.hpp>
#include <boost/format.hpp>
#include <utility>

#include "api/print_job.h"
#include "common/command_line.h"
#include "common/create_process.h"
#include "common/module_path.h"
#include "common/task_pool.h"
#include "common/text.h"
#include "json_text.h"
#include "settings.h"

namespace fs = boost::filesystem;

HWND hwnd_sdk = nullptr;

namespace {

const char reply_ok[] = "{\"status\":\"ok\"}";
const char reply_success[] = "{\"status\":\"success\"}";
const char reply_no_func[] = "{\"status\":\"func not match\"}";
// Requests the functions cannot carry out as asked: a member of a type it
// cannot hold, or an archive that does not lie below work_dir.
const char reply_bad_src[] = "{\"status\":\"unvalid params, except src\"}";
const char reply_bad_file[] = "{\"status\":\"unvalid params, except file\"}";
const char reply_bad_is_restart[] = "{\"status\":\"unvalid params, except is_restart\"}";
const char reply_file_outside[] = "{\"status\":\"file not below work_dir\"}";

const char engine_version_text[] = "2.0.0.3";

// The install folder as the running executable places it: the parent of its
// folder.
fs::path module_work_dir() {
    const std::string module_path = get_module_path();
    // The path comes padded with NULs; only the text before them is the path.
    return narrow_path(module_path.c_str()).parent_path().parent_path();
}

fs::path program_path(const fs::path& folder, const char* name) {
    return folder / (std::string(name) + PAL_EXE_SUFFIX);
}

// Whether path, with its symbolic links followed as far as it exists, lies
// inside folder. The followed form is returned in resolved, so that what was
// checked is what gets used.
bool lies_below(const fs::path& folder, const fs::path& path, fs::path& resolved) {
    boost::system::error_code error;
    const fs::path real_folder = fs::canonical(folder, error);
    if (error) {
        return false;
    }
    resolved = fs::weakly_canonical(path, error);
    if (error) {
        return false;
    }
    auto inner = resolved.begin();
    for (auto outer = real_folder.begin(); outer != real_folder.end(); ++outer, ++inner) {
        if (inner == resolved.end() || *inner != *outer) {
            return false;
        }
    }
    return inner != resolved.end();
}

// The text as a JSON string body: quotes, backslashes and control characters
// escaped.
std::string json_string_body(const std::string& text) {
    std::string body;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            body += '\\';
            body += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            body += (boost::format("\\u%04x") % static_cast<int>(c)).str();
        } else {
            body += c;
        }
    }
    return body;
}

std::string written(const Json::Value& value) {
    Json::FastWriter writer;
    return writer.write(value);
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
    return reply_no_func;
}

std::string api_sdk::exit_engine(const std::string&, const std::string&, Json::Value&) {
    // WM_QUIT ends the UI thread's message loop, from which the engine shuts
    // down.
    PostMessageA(hwnd_sdk, WM_QUIT, 0, 0);
    PostQuitMessage(0);
    return reply_ok;
}

std::string api_sdk::print(const std::string&, const std::string&, Json::Value& params) {
    const Json::Value& src = member_of(params, "src");
    if (!readable_as_text(src)) {
        return reply_bad_src;
    }
    // The task owns its copy of the markup: the request ends at once, the job
    // runs later.
    task_pool.add_task(boost::bind(&print_job, src.asString()));
    return reply_success;
}

std::string api_sdk::update(const std::string&, const std::string&, Json::Value&) {
    const fs::path path_update =
        program_path(narrow_path(setting("work_dir")) / "update", "updater");
    std::string command_line;
    if (append_program(command_line, path_narrow(path_update))) {
        create_process(command_line, path_narrow(path_update.parent_path()), 5);
    }
    return reply_success;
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
        return reply_bad_file;
    }
    const fs::path path_dst = module_work_dir();
    const fs::path path_exe = program_path(path_dst / "tool", "7z");
    // The archive is always a path below work_dir, so it begins with a separator and can never
    // read as a 7-Zip switch; quoting keeps it (and the target) one argument each.
    fs::path zip_file;
    if (!lies_below(path_dst, path_dst / narrow_path(file.asString()), zip_file)) {
        return reply_file_outside;
    }
    std::string cmd = "x";
    append_argument(cmd, path_narrow(zip_file));
    append_argument(cmd, "-o" + path_narrow(path_dst));
    append_argument(cmd, "-aoa");
    ShellExecuteA(hwnd_sdk, "open", path_narrow(path_exe).c_str(), cmd.c_str(),
                  path_narrow(path_exe.parent_path()).c_str(), SW_HIDE);
    return reply_ok;
}

std::string api_sdk::uploader_engine(const std::string&, const std::string&, Json::Value& params) {
    const Json::Value& is_restart = member_of(params, "is_restart");
    if (!readable_as_bool(is_restart)) {
        return reply_bad_is_restart;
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
    return written(jv);
}

std::string api_sdk::engine_version(const std::string&, const std::string&, Json::Value&) {
    Json::Value jv;
    jv["version"] = engine_version_text;
    jv["status"] = "success";
    return written(jv);
}
