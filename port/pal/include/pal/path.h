// The one crossing between the system's narrow (GBK) text and the UTF-8 file system.
// Windows' A-functions convert ANSI paths for the file system; on Linux the system's code builds
// every boost::filesystem::path through these two helpers instead.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

// GBK text to a file-system path (UTF-8 on disk).
boost::filesystem::path narrow_path(const std::string& gbk);

// A file-system path back to GBK text.
std::string path_narrow(const boost::filesystem::path& path);
