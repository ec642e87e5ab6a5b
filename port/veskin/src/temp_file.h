// The file a download is written to before it takes the target's name.
#pragma once

#include <string>

namespace veskin {

// A new, empty file created beside a target path. Bytes written to it become the target only
// through commit(); a temporary file that was not committed is removed when the object goes,
// so a failed download leaves neither a partial target nor a stray temporary file. The file is
// locked for as long as the object holds it; creating one also removes the temporary files in
// its folder that no running download holds (left by a process that was killed).
class temp_file {
public:
    temp_file() = default;
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
    ~temp_file();

    // target: the file-system path (not narrow text). False with error set when the folder
    // does not exist or cannot be written.
    bool create(const std::string& target, std::string& error);
    // False with error set when the bytes could not all be written (a full disk, say).
    bool write(const char* data, size_t size, std::string& error);
    // Closes the file and moves it onto the target, replacing a file of that name.
    bool commit(std::string& error);

private:
    void discard();

    int fd_ = -1;
    std::string path_;
    std::string target_;
};

}  // namespace veskin
