#include "scratch_folder.h"

#include <fstream>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

scratch_folder::scratch_folder(const fs::path& parent)
    : path_(parent / fs::unique_path("quarnel-test-%%%%-%%%%-%%%%")) {
    fs::create_directories(path_);
}

scratch_folder::scratch_folder() : scratch_folder(fs::temp_directory_path()) {}

scratch_folder::~scratch_folder() {
    boost::system::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path scratch_folder::write(const std::string& relative, const std::string& bytes) const {
    const fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
    return target;
}
