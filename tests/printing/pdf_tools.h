// Reading back printed PDFs with poppler's command-line tools, and scratch folders for them.
#pragma once

#include <string>

// Standard output of a shell command; the command's arguments are the test's own.
std::string command_output(const std::string& command);
int pdf_page_count(const std::string& pdf_path);
std::string pdf_text(const std::string& pdf_path);
// A new empty folder under the system's temporary folder, removed with the object.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
