/*
 * Starts each program named under the config's "before" member, an array or an object, with its
 * path taken below the work_dir setting and its own folder as the working directory. Elements that
 * are not text, and paths that append_program refuses, are skipped without stopping the rest.
 */
#include <pal/path.h>

#include <boost/filesystem.hpp>

#include "common/command_line.h"
#include "common/create_process.h"
#include "engine/config.h"
#include "engine/json_text.h"
#include "engine/settings.h"

void run_before_programs() {
    const Json::Value& before = member_of(config, "before");
    if (!before.isArray() && !before.isObject()) {
        return;
    }
    const boost::filesystem::path work_dir = narrow_path(setting("work_dir"));
    for (const Json::Value& element : before) {
        if (!readable_as_text(element)) {
            continue;
        }
        const boost::filesystem::path path_exe = work_dir / narrow_path(element.asString());
        std::string command_line;
        if (!append_program(command_line, path_narrow(path_exe))) {
            continue;
        }
        create_process(command_line, path_narrow(path_exe.parent_path()), 5);
    }
}
