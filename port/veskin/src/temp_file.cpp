#include "port/veskin/src/temp_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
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

// Temporary names: the prefix, then the six characters mkstemp puts in place of its X's.
const char temp_prefix[] = ".veskin-";
const size_t temp_suffix_length = 6;

bool is_temp_name(const char* name) {
    const size_t prefix_length = sizeof temp_prefix - 1;
    if (strncmp(name, temp_prefix, prefix_length) != 0) return false;
    const char* suffix = name + prefix_length;
    if (strlen(suffix) != temp_suffix_length) return false;
    for (const char* c = suffix; *c; ++c) {
        const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        if (!letter && !(*c >= '0' && *c <= '9')) return false;
    }
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct dir_closer {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Every download holds an exclusive lock on its temporary file for as long as it runs, and the
// kernel drops the lock when the process ends, however it ends. A temporary file of ours that
// can be locked therefore belongs to no running download: a killed engine left it, and it goes.
void remove_leftovers(const std::string& folder) {
    std::unique_ptr<DIR, dir_closer> dir(opendir(folder.c_str()));
    if (!dir) return;
    while (const dirent* entry = readdir(dir.get())) {
        if (!is_temp_name(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        // O_NONBLOCK: a FIFO of that name must not stop the download.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && same_file(held, named)) {
            unlink(path.c_str());
        }
        close(fd);
    }
}

}  // namespace

temp_file::~temp_file() { discard(); }

bool temp_file::create(const std::string& target, std::string& error) {
    discard();
    // The name leaves the target's name out so that a long target name still fits; O_EXCL
    // (mkstemp) keeps it from ever taking over an existing file.
    const std::string folder = folder_of(target);
    const std::string pattern = folder + "/" + temp_prefix + std::string(temp_suffix_length, 'X');
    // A clean-up in another process may take the new file for a leftover in the moment before
    // it is locked; then it is gone from its name, and another one is made.
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error = describe("cannot create a file beside", target, errno);
            return false;
        }
        struct stat held;
        struct stat named;
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0 || lstat(name.data(), &named) != 0 ||
            !same_file(held, named)) {
            close(fd);
            continue;
        }
        fd_ = fd;
        path_ = name.data();
    }
    if (fd_ < 0) {
        error = "cannot hold a file beside " + target;
        return false;
    }
    target_ = target;
    // mkstemp makes the file private; a download is an ordinary file of the user's.
    fchmod(fd_, 0644);
    remove_leftovers(folder);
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
    // Renamed while still locked, so that no clean-up can take it for a leftover on the way.
    if (rename(path_.c_str(), target_.c_str()) != 0) {
        error = describe("cannot put the download in place at", target_, errno);
        discard();
        return false;
    }
    path_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        // The last bytes may be lost: a target that is not whole must not stay.
        error = describe("cannot write", target_, errno);
        unlink(target_.c_str());
        return false;
    }
    return true;
}

void temp_file::discard() {
    // Unlinked before the lock goes with the descriptor.
    if (!path_.empty()) {
        unlink(path_.c_str());
        path_.clear();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace veskin
