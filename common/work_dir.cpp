#include "common/work_dir.h"

#include <pal/path.h>

#include "common/module_path.h"

boost::filesystem::path module_work_dir() {
    const std::string module_path = get_module_path();
    // The path comes padded with NULs; only the text before them is the path.
    return narrow_path(module_path.c_str()).parent_path().parent_path();
}
