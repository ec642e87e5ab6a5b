#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "common/create_process.h"
#include "common/module_path.h"
#include "tests/support/scratch_folder.h"

namespace fs = boost::filesystem;

namespace {

// The command line of process name ("" when it has ended meanwhile: other tests' processes come
// and go while /proc is walked, and reading a vanished one fails).
std::string command_line_of(const std::string& name) {
    std::string text;
    const int fd = open(("/proc/" + name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The process whose command line holds marker, or 0; the started program is no child of ours,
// so /proc is the only way to find it.
pid_t find_process(const std::string& marker) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        DIR* proc = opendir("/proc");
        pid_t found = 0;
        while (struct dirent* item = readdir(proc)) {
            std::string name = item->d_name;
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string cmdline = command_line_of(name);
            if (cmdline.find(marker) != std::string::npos && std::stoi(name) != getpid())
                found = std::stoi(name);
        }
        closedir(proc);
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

std::set<std::string> open_descriptors(pid_t pid) {
    std::set<std::string> fds;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!dir) return fds;
    while (struct dirent* item = readdir(dir))
        if (item->d_name[0] != '.') fds.insert(item->d_name);
    closedir(dir);
    return fds;
}

TEST(ModulePath, ParentsGiveTheInstallFolder) {
    std::string path = get_module_path();
    char real[4096];
    ssize_t n = readlink("/proc/self/exe", real, sizeof real);
    ASSERT_GT(n, 0);
    std::string expected(real, n);
    ASSERT_GT(path.size(), expected.size()) << "padded with NULs";
    EXPECT_EQ(path.substr(0, expected.size()), expected);
    EXPECT_EQ(path.find_first_not_of('\0', expected.size()), std::string::npos);
    fs::path exe(path);
    EXPECT_EQ(exe.parent_path(), fs::path(expected).parent_path());
    EXPECT_EQ(exe.parent_path().parent_path(), fs::path(expected).parent_path().parent_path());
}

struct failure_case {
    const char* name;
    std::string command_line;
    std::string folder;
    int32_t expected;
};

class CreateProcessFails : public testing::TestWithParam<failure_case> {};

TEST_P(CreateProcessFails, WithTheWindowsErrorCode) {
    EXPECT_EQ(create_process(GetParam().command_line, GetParam().folder, 5), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateProcessFails,
    testing::Values(failure_case{"MissingProgram", "/nonexistent/quarnel-missing -x", "/", 2},
                    failure_case{"MissingBareName", "quarnel-no-such-program-anywhere", "/", 2},
                    failure_case{"EmptyCommandLine", "", "/", 2},
                    failure_case{"MissingWorkingFolder", "/bin/true", "/nonexistent/folder", 3},
                    failure_case{"WorkingFolderIsAFile", "/bin/true", "/proc/self/stat", 3},
                    // Unquoted blanks end the program word; nothing is searched beyond it.
                    failure_case{"UnquotedBlankInProgram", "/bin/tru e", "/", 2}),
    [](const testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

TEST(CreateProcessFailsOnFiles, ThatAreNoPrograms) {
    scratch_folder folder;
    fs::path plain = folder.path() / "notes.txt";
    std::ofstream(plain.string()) << "text";
    fs::permissions(plain, fs::owner_read | fs::owner_write);
    fs::path garbage = folder.path() / "garbage";
    std::ofstream(garbage.string()) << "\x01\x02\x03\x04 not a program";
    fs::permissions(garbage, fs::owner_all);
    EXPECT_EQ(create_process(plain.string(), "/", 5), 5);
    EXPECT_EQ(create_process(folder.path().string(), "/", 5), 5);
    EXPECT_EQ(create_process(garbage.string(), "/", 5), 193);
}

TEST(CreateProcessStarts, InTheFolderWithoutWaitingOrLeaking) {
    scratch_folder folder;
    // A descriptor of ours that is not close-on-exec: the program must not get it.
    int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const std::string marker = "300." + std::to_string(getpid()) + "1";
    ASSERT_EQ(create_process("/bin/sleep " + marker, folder.path().string(), 5), 0);
    close(leaked);
    pid_t pid = find_process(marker);
    ASSERT_NE(pid, 0);
    // It runs on after create_process returned: nothing waited for it.
    EXPECT_EQ(kill(pid, 0), 0);
    char cwd[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(cwd, n), fs::canonical(folder.path()).string());
    // The program may hold a file of its own for a moment while it starts (sleep reads its
    // locale); a descriptor it inherited stays for good. So wait, within bounds, for the
    // standard three alone.
    const std::set<std::string> standard{"0", "1", "2"};
    std::set<std::string> open_now = open_descriptors(pid);
    for (int tries = 0; open_now != standard && tries < 50; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        open_now = open_descriptors(pid);
    }
    EXPECT_EQ(open_now, standard);
    // Not our child: it can never become our zombie.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::string after = line.substr(line.rfind(')') + 2);
    int parent = std::stoi(after.substr(2));
    EXPECT_NE(parent, getpid());
    kill(pid, SIGKILL);
}

}  // namespace
