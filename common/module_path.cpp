#include "common/module_path.h"

#include <windows.h>

std::string get_module_path() {
    // The platform's limit, not MAX_PATH: an install folder deep in the tree must not lose the
    // end of its path.
    std::string path(PAL_PATH_MAX, '\0');
    GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    return path;
}
