// Writes a zip archive with the given entries (name inside the archive -> bytes).
#pragma once

#include <map>
#include <string>

#include <boost/filesystem/path.hpp>

void write_zip(const boost::filesystem::path& archive,
               const std::map<std::string, std::string>& entries);

// The folder the archive cache reads from: the parent of the running executable's folder.
boost::filesystem::path executable_work_dir();
