// The running executable's path, and the rule by which both programs find work_dir.
#pragma once

#include <string>

// The executable's full path (GBK), padded with NULs to the platform's path limit; callers use
// only its parent folders.
std::string get_module_path();
