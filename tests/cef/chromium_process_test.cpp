// Starting the browser process: the pipe on fds 3 and 4, nothing else inherited, ending it.
// A shell stands in for Chromium.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "port/cef/src/chromium_process.h"

namespace {

using cef_port::ChromiumProcess;

std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

TEST(ChromiumProcess, PipeIsFd3InAndFd4OutAndNothingElseIsInherited) {
    // One of ours that must not reach the child, above the numbers the child uses itself.
    int pair[2];
    ASSERT_EQ(pipe(pair), 0);
    const int stray[2] = {fcntl(pair[0], F_DUPFD, 40), fcntl(pair[1], F_DUPFD, 40)};
    close(pair[0]);
    close(pair[1]);
    ChromiumProcess process;
    pal::unique_fd ours = process.Start(
        "/bin/sh",
        {"-c", "read line <&3; echo \"got:$line\" >&4; ls /proc/$$/fd | tr '\\n' ' ' >&4"}, false);
    ASSERT_TRUE(ours.valid());
    ASSERT_EQ(write(ours.get(), "hello\n", 6), 6);
    shutdown(ours.get(), SHUT_WR);
    const std::string out = ReadAll(ours.get());
    EXPECT_TRUE(process.WaitFor(std::chrono::seconds(5)));
    std::istringstream lines(out);
    std::string first, fds;
    std::getline(lines, first);
    std::getline(lines, fds);
    EXPECT_EQ(first, "got:hello");
    // The shell's own descriptors: stdin, stdout, stderr and the pipe (3, 4); its own
    // transient one for ls may come on top, but never the stray pipe's numbers.
    std::istringstream listed(fds);
    int fd;
    while (listed >> fd) {
        EXPECT_NE(fd, stray[0]);
        EXPECT_NE(fd, stray[1]);
        EXPECT_LE(fd, 10) << fds;
    }
    close(stray[0]);
    close(stray[1]);
}

TEST(ChromiumProcess, KillEndsItAndAMissingProgramEndsAtOnce) {
    ChromiumProcess sleeping;
    ASSERT_TRUE(sleeping.Start("/bin/sh", {"-c", "sleep 30"}, false).valid());
    EXPECT_FALSE(sleeping.WaitFor(std::chrono::milliseconds(100)));
    sleeping.Kill();
    EXPECT_TRUE(sleeping.WaitFor(std::chrono::seconds(5)));

    ChromiumProcess missing;
    pal::unique_fd fd = missing.Start("/nonexistent/chromium", {}, false);
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(missing.WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(ReadAll(fd.get()), "");
}

TEST(FindChromium, ConfiguredPathWinsAndMustBeAProgram) {
    const char* saved = getenv("CHROME_PATH");
    const std::string keep = saved ? saved : "";
    char plain[] = "/tmp/cef-not-a-program-XXXXXX";
    const int fd = mkstemp(plain);
    ASSERT_GE(fd, 0);
    close(fd);
    chmod(plain, 0644);
    const struct {
        const char* value;
        const char* want;
    } cases[] = {{"/bin/sh", "/bin/sh"}, {"/nonexistent/chrome", ""}, {plain, ""}};
    for (const auto& c : cases) {
        setenv("CHROME_PATH", c.value, 1);
        EXPECT_EQ(cef_port::FindChromium(), c.want) << c.value;
    }
    unsetenv("CHROME_PATH");
    // Debian's binary itself, not its wrapper script, when it is there.
    if (access("/usr/lib/chromium/chromium", X_OK) == 0) {
        EXPECT_EQ(cef_port::FindChromium(), "/usr/lib/chromium/chromium");
    }
    if (saved) setenv("CHROME_PATH", keep.c_str(), 1);
    unlink(plain);
}

// A profile is held while the browser its lock names runs on this host.
TEST(ProfileInUse, WhileTheBrowserItsLockNamesRunsHere) {
    char folder[] = "/tmp/cef-profile-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string lock = std::string(folder) + "/SingletonLock";
    char host[256] = "";
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Two ended processes: one reaped, one left unreaped until the end.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const pid_t unreaped = fork();
    if (unreaped == 0) _exit(0);
    ASSERT_GT(unreaped, 0);
    siginfo_t info = {};
    ASSERT_EQ(waitid(P_PID, unreaped, &info, WEXITED | WNOWAIT), 0);
    const std::string here = host;
    const struct {
        const char* name;
        std::string target;  // empty: no lock
        bool held;
    } cases[] = {
        {"no lock", "", false},
        {"a browser running here", here + "-" + std::to_string(getpid()), true},
        {"a browser that ended", here + "-" + std::to_string(ended), false},
        {"a browser that ended and is not reaped yet", here + "-" + std::to_string(unreaped),
         false},
        {"a browser on another host", "elsewhere." + here + "-" + std::to_string(getpid()), false},
        {"no process named", here + "-", false},
        {"a process number with more after it", here + "-" + std::to_string(getpid()) + "x", false},
    };
    for (const auto& c : cases) {
        unlink(lock.c_str());
        if (!c.target.empty()) {
            ASSERT_EQ(symlink(c.target.c_str(), lock.c_str()), 0) << c.name;
        }
        EXPECT_EQ(cef_port::ProfileInUse(folder), c.held) << c.name;
    }
    unlink(lock.c_str());
    rmdir(folder);
    waitpid(unreaped, nullptr, 0);
}

}  // namespace
