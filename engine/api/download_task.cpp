#include "engine/api/download_task.h"

#include <pal/path.h>
#include <veskin.h>
#include <boost/filesystem.hpp>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>

#include "common/ascii_case.h"
#include "common/debug_print.h"
#include "common/path_inside.h"
#include "common/text.h"
#include "common/work_dir.h"
#include "engine/api/api_net.h"
#include "engine/api/page_path.h"
#include "engine/window_messages.h"

namespace fs = boost::filesystem;

HANDLE down_event = nullptr;

namespace {

// The library's idle limit: a download fails after a minute without a byte.
const int32_t idle_limit_ms = 60000;

const char not_below[] = "save_to is not a folder below the install folder";

// Opens the gate when the task ends, however it ends: a download that failed in any way must
// never lock the page out of the next one.
struct gate_opener {
    ~gate_opener() {
        if (down_event != nullptr) SetEvent(down_event);
    }
};

// A name that stands for exactly one element of a path below its folder, judged on the path it
// becomes: the text conversions may turn unusual characters into separators or dots.
bool is_plain_name(const std::string& name) {
    const fs::path element = narrow_path(name);
    if (element.empty() || std::distance(element.begin(), element.end()) != 1) return false;
    return element != "." && element != ".." && !element.has_root_directory();
}

// Saturates instead of overflowing: a file over 2 GiB reports the largest value, not a
// negative one, and a value that is no number reports 0.
int32_t truncate_progress(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

void post_complete(int32_t result) {
    if (result != 0) {
        PostMessageA(hwnd_net, MSG_DOWN_COMPLETE, 0, static_cast<LPARAM>(result));
    } else {
        PostMessageA(hwnd_net, MSG_DOWN_COMPLETE, 1, 0);
    }
}

// The next folder below folder (a resolved path inside root), made when missing. Only a link
// is resolved, so each level costs the same however deep the tree: a plain name below a
// resolved folder is resolved already. Empty with why in reason when it cannot be used.
fs::path enter_folder(const fs::path& root, const fs::path& folder, const std::string& name,
                      std::string& reason) {
    boost::system::error_code error;
    const fs::path next = folder / narrow_path(name);
    const fs::file_status status = fs::symlink_status(next, error);
    if (status.type() == fs::file_not_found) {
        fs::create_directory(next, error);
        if (error) {
            reason = "cannot make the folder " + path_narrow(next) + ": " + error.message();
            return fs::path();
        }
        return next;
    }
    if (fs::is_directory(status)) return next;
    if (fs::is_symlink(status)) {
        // A link may point anywhere; the download goes only where it resolves inside work_dir.
        const fs::path real = fs::canonical(next, error);
        if (!error && path_inside(root, real) && fs::is_directory(real, error)) return real;
    }
    reason = path_narrow(next) + " is no folder inside work_dir";
    return fs::path();
}

// Makes the folders of target below work_dir one at a time and clears the file's place.
// Returns the file's full path, or an empty path (with why in reason) when it would lie outside
// work_dir or cannot be prepared.
fs::path prepare_local_file(const down_target& target, std::string& reason) {
    boost::system::error_code error;
    const fs::path root = fs::canonical(module_work_dir(), error);
    if (error) {
        reason = "work_dir cannot be resolved: " + error.message();
        return fs::path();
    }
    fs::path folder = root;
    for (const std::string& name : target.folders) {
        folder = enter_folder(root, folder, name, reason);
        if (folder.empty()) return fs::path();
    }
    const fs::path file = folder / narrow_path(target.file_name);
    if (file.parent_path() != folder) {
        reason = "the file name leaves its folder";
        return fs::path();
    }
    if (file.string().size() >= PAL_PATH_MAX) {
        reason = "the path is longer than the file system takes";
        return fs::path();
    }
    const fs::file_status status = fs::symlink_status(file, error);
    if (fs::is_directory(status)) {
        // An empty folder standing at the file's place goes; one that holds anything is kept.
        fs::remove(file, error);
        if (error) {
            reason = path_narrow(file) + " is a folder that cannot go: " + error.message();
            return fs::path();
        }
    } else if (fs::exists(status)) {
        // Cleared before the download starts, so a failed download leaves nothing of that
        // name; a symbolic link here is removed itself, never what it points to.
        fs::remove(file, error);
        if (error) {
            reason = "cannot delete " + path_narrow(file) + ": " + error.message();
            return fs::path();
        }
    }
    return file;
}

// link is the page's UTF-8 text; traces, like all narrow text, take it in GBK.
int32_t run_download(const std::string& link, const std::string& save_to) {
    const int32_t handle = httpCreateHandle(0, 0, 0);
    down_target target;
    std::string reason = plan_down_target(link, save_to, target);
    fs::path file;
    if (reason.empty()) file = prepare_local_file(target, reason);
    if (file.empty()) {
        debug_print("download of %s not started: %s\n", utf8_to_gbk(link).c_str(), reason.c_str());
        return VESKIN_ERROR_WRITE;
    }
    const int32_t result = httpDownFile(handle, link.c_str(), path_narrow(file).c_str(),
                                        on_download_progress, idle_limit_ms);
    if (result != 0) {
        debug_print("download of %s failed: %s\n", utf8_to_gbk(link).c_str(),
                    httpLastError(result));
    }
    return result;
}

}  // namespace

std::string plan_down_target(const std::string& link, const std::string& save_to,
                             down_target& target) {
    target = down_target();
    if (!ascii_istarts_with(link, "http://") && !ascii_istarts_with(link, "https://")) {
        return "link is not an http or https URL";
    }
    if (link.find('\0') != std::string::npos) return "link names no file";
    if (save_to.find('\0') != std::string::npos) return not_below;
    // Split before converting: a GBK character may carry the byte of '\' as its second half,
    // UTF-8 never does.
    const size_t last = link.find_last_of("/\\");
    target.file_name = utf8_to_gbk(last == std::string::npos ? link : link.substr(last + 1));
    if (!is_plain_name(target.file_name)) return "link names no file";
    for (const std::string& name : page_path_names(save_to)) {
        if (name.empty() || name == ".") continue;
        if (!is_plain_name(name)) return not_below;
        target.folders.push_back(name);
    }
    // Refused before anything is made: such a target could only fail after a long walk, with
    // the one download slot held all the while.
    if (target.folders.size() > largest_folder_depth) return not_below;
    fs::path local = module_work_dir();
    for (const std::string& name : target.folders) local /= narrow_path(name);
    local /= narrow_path(target.file_name);
    if (local.string().size() >= PAL_PATH_MAX) return not_below;
    return std::string();
}

void download_task(std::string link, std::string save_to) {
    gate_opener opens_the_gate_last;
    int32_t result = VESKIN_ERROR_WRITE;
    try {
        result = run_download(link, save_to);
    } catch (const std::exception& error) {
        debug_print("download of %s failed: %s\n", utf8_to_gbk(link).c_str(), error.what());
    } catch (...) {
        debug_print("download of %s failed\n", utf8_to_gbk(link).c_str());
    }
    post_complete(result);
}

int32_t on_download_progress(double first, double second) {
    PostMessageA(hwnd_net, MSG_DOWN_PROCESS,
                 static_cast<WPARAM>(static_cast<LPARAM>(truncate_progress(first))),
                 static_cast<LPARAM>(truncate_progress(second)));
    return 1;
}
