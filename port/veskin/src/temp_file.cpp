#include "temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace veskin {

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string describe(const char* what, const std::string& path, int error_number) {
    return std::string(what) + " " + path + ": " + strerror(error_number);
}

}  // namespace

temp_file::~temp_file() { discard(); }

bool temp_file::create(const std::string& target, std::string& error) {
    discard();
    // The name leaves the target's name out so that a long target name still fits; O_EXCL
    // (mkstemp) keeps it from ever taking over an existing file.
    std::string pattern = folder_of(target) + "/.veskin-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot create a file beside", target, errno);
        return false;
    }
    fd_ = fd;
    path_ = name.data();
    target_ = target;
    // mkstemp makes the file private; a download is an ordinary file of the user's.
    fchmod(fd_, 0644);
    return true;
}

bool temp_file::write(const char* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = describe("cannot write", path_, errno);
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool temp_file::commit(std::string& error) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        error = describe("cannot write", path_, errno);
        discard();
        return false;
    }
    if (rename(path_.c_str(), target_.c_str()) != 0) {
        error = describe("cannot put the download in place at", target_, errno);
        discard();
        return false;
    }
    path_.clear();
    return true;
}

void temp_file::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
        path_.clear();
    }
}

}  // namespace veskin
