// A fresh folder for one test, removed with everything in it when the test ends. Shared by
// the test suites.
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
    // The path of name inside the folder, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes bytes to the file at relative (its folders are made as needed); returns its path.
    boost::filesystem::path write(const std::string& relative, const std::string& bytes) const;

private:
    boost::filesystem::path path_;
};
