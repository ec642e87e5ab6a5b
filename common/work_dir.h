// work_dir, the install folder: the parent of the folder that holds the running executable.
// Both programs and every engine module find it by this one rule.
#pragma once

#include <boost/filesystem/path.hpp>

// From the running executable's path (see get_module_path); as a file-system path.
boost::filesystem::path module_work_dir();
