/*
 * Gives each test its own folder, named from a random pattern under a parent folder, and removes
 * it with everything in it when the object is destroyed. write stores files inside it through
 * write_file, which also makes any missing subfolders.
 */
#include "tests/support/scratch_folder.h"

#include <boost/filesystem/operations.hpp>

#include "tests/support/test_files.h"

namespace fs = boost::filesystem;

scratch_folder::scratch_folder(const fs::path& parent)
    : path_(parent / fs::unique_path("quarnel-test-%%%%-%%%%-%%%%")) {
    fs::create_directories(path_);
}

// Resolved, so that a path a started program reports (its working folder) compares equal.
scratch_folder::scratch_folder() : scratch_folder(fs::canonical(fs::temp_directory_path())) {}

scratch_folder::~scratch_folder() {
    // The error_code overload keeps remove_all from throwing out of the destructor; a folder that
    // cannot be removed is just left behind.
    boost::system::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path scratch_folder::write(const std::string& relative, const std::string& bytes) const {
    const fs::path target = path_ / relative;
    write_file(target, bytes);
    return target;
}
