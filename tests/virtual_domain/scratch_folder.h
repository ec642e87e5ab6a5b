// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

class scratch_folder {
public:
    explicit scratch_folder(const boost::filesystem::path& parent);
    scratch_folder();  // under the system's temporary folder
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    // Writes bytes to the file at relative (its folders are made as needed); returns its path.
    boost::filesystem::path write(const std::string& relative, const std::string& bytes) const;

private:
    boost::filesystem::path path_;
};

// The folder the archive cache reads from: the parent of the running executable's folder.
boost::filesystem::path executable_work_dir();
