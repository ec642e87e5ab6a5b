// Whole files in and out of the tests, and waiting for one that another process writes.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

// Writes bytes to path, making its folders as needed.
void write_file(const boost::filesystem::path& path, const std::string& bytes);
// The file's bytes, or the empty text when it cannot be read.
std::string read_file(const boost::filesystem::path& path);
// Started programs run on their own: true once path exists, false after timeout_ms without it.
bool wait_for_file(const boost::filesystem::path& path, int timeout_ms = 10000);
