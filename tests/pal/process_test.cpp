#include <dirent.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <pal/codepage.h>
#include <pal/process.h>
#include <pal/sync.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "port/pal/src/spawn.h"
#include "tests/support/scratch_folder.h"

namespace fs = boost::filesystem;

namespace {

std::string proc_link(pid_t pid, const std::string& what) {
    char buffer[4096];
    ssize_t n =
        readlink(("/proc/" + std::to_string(pid) + "/" + what).c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, n) : std::string();
}

std::vector<std::string> proc_argv(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> words;
    std::string word;
    while (std::getline(in, word, '\0')) words.push_back(word);
    return words;
}

// A started program, ended when the test is done with it.
struct started_program {
    PROCESS_INFORMATION pi = {};
    BOOL ok = FALSE;
    DWORD error = 0;
    started_program(std::string line, const char* folder = nullptr) {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        ok = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &si,
                            &pi);
        error = GetLastError();
    }
    ~started_program() {
        if (!ok) return;
        TerminateProcess(pi.hProcess, 0);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
};

TEST(CreateProcess, HandsOverTheWordsAndNothingElse) {
    scratch_folder folder;
    int leaked_file = open("/dev/null", O_RDONLY);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);  // not close-on-exec, as a careless caller's would be
    started_program p("sleep 300", folder.path().c_str());
    close(leaked_file);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    ASSERT_TRUE(p.ok) << p.error;
    pid_t pid = static_cast<pid_t>(p.pi.dwProcessId);
    EXPECT_EQ(proc_argv(pid), (std::vector<std::string>{"sleep", "300"}));
    EXPECT_EQ(proc_link(pid, "cwd"), fs::canonical(folder.path()).string());
    EXPECT_EQ(proc_link(pid, "exe"), fs::canonical(fs::path("/bin/sleep")).string());
    // The dynamic loader of the new program opens files for a moment; a descriptor handed
    // down by us would stay.
    std::set<std::string> fds;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fds.clear();
        DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
        while (struct dirent* item = readdir(dir))
            if (item->d_name[0] != '.') fds.insert(item->d_name);
        closedir(dir);
        if (fds.size() <= 3) break;
        Sleep(20);
    }
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
    // Still running: the start did not wait for it, and it can be waited for and ended.
    EXPECT_EQ(WaitForSingleObject(p.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateProcess(p.pi.hProcess, 0));
    EXPECT_EQ(WaitForSingleObject(p.pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(CreateProcess, SplitsTheCommandLineWithoutAShell) {
    // The shell here is only the program started; the words reach it untouched, and its
    // second command keeps it from replacing itself with sleep. The sleep leaves the test's
    // output alone, or the test runner would wait for it after the shell is ended.
    started_program p("/bin/sh -c \"sleep 30 >/dev/null 2>&1; :\" \"a b\" c\\\"d $(true)");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(proc_argv(p.pi.dwProcessId),
              (std::vector<std::string>{"/bin/sh", "-c", "sleep 30 >/dev/null 2>&1; :", "a b",
                                        "c\"d", "$(true)"}));
}

TEST(CreateProcess, RelativeProgramPathsUseTheCallersFolder) {
    scratch_folder folder;
    fs::path cwd = fs::current_path();
    fs::current_path("/bin");
    // ./sleep names /bin/sleep even though the program starts elsewhere.
    started_program p("./sleep 300", folder.path().c_str());
    fs::current_path(cwd);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(proc_link(static_cast<pid_t>(p.pi.dwProcessId), "exe"),
              fs::canonical(fs::path("/bin/sleep")).string());
}

TEST(CreateProcess, ProgramPathWithBlanksNeedsQuotes) {
    scratch_folder folder;
    fs::path dir = folder.path() / "my app";
    fs::create_directories(dir);
    fs::copy_file("/bin/sleep", dir / "prog");
    // Where the program word ends: the blank, so this one is started, not ".../my app/prog".
    fs::copy_file("/bin/true", folder.path() / "my");
    started_program unquoted((dir / "prog").string() + " 300");
    EXPECT_TRUE(unquoted.ok) << unquoted.error;
    fs::remove(folder.path() / "my");
    started_program missing((dir / "prog").string() + " 300");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    started_program quoted("\"" + (dir / "prog").string() + "\" 300");
    ASSERT_TRUE(quoted.ok) << quoted.error;
    EXPECT_EQ(proc_argv(quoted.pi.dwProcessId).at(1), "300");
}

TEST(CreateProcess, GbkPathsReachTheFileSystemAsUtf8) {
    scratch_folder folder;
    const std::string name_utf8 = "\xE5\xBC\x95\xE6\x93\x8E";  // 引擎
    fs::path dir = folder.path() / name_utf8;
    fs::create_directories(dir);
    fs::copy_file("/bin/sleep", dir / "prog");
    std::string line = pal::os_to_gbk((dir / "prog").string()) + " 300";
    std::string gbk_folder = pal::os_to_gbk(dir.string());
    ASSERT_NE(line.find("\xD2\xFD"), std::string::npos) << "the test's path is GBK";
    started_program p(line, gbk_folder.c_str());
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(proc_link(p.pi.dwProcessId, "cwd"), dir.string());
}

TEST(ShellExecute, StartsHiddenProgramsWithoutOutput) {
    scratch_folder folder;
    const std::string marker = "300." + std::to_string(getpid()) + "7";
    HINSTANCE result = ShellExecuteA(nullptr, "open", "/bin/sleep", marker.c_str(),
                                     folder.path().c_str(), SW_HIDE);
    ASSERT_GT(reinterpret_cast<intptr_t>(result), 32);
    // Find it through a snapshot: ShellExecuteA hands out no process.
    pid_t pid = 0;
    for (int attempt = 0; attempt < 100 && pid == 0; ++attempt) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more;
             more = Process32Next(snapshot, &entry)) {
            std::vector<std::string> argv = proc_argv(entry.th32ProcessID);
            if (argv.size() == 2 && argv[1] == marker) pid = entry.th32ProcessID;
        }
        CloseHandle(snapshot);
    }
    ASSERT_NE(pid, 0);
    EXPECT_EQ(proc_link(pid, "fd/0"), "/dev/null");
    EXPECT_EQ(proc_link(pid, "fd/1"), "/dev/null");
    EXPECT_EQ(proc_link(pid, "fd/2"), "/dev/null");
    EXPECT_EQ(proc_link(pid, "cwd"), fs::canonical(folder.path()).string());
    kill(pid, SIGKILL);
}

TEST(ShellExecute, ExtendedFormHandsOutTheProcess) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = "open";
    info.lpFile = "/bin/sleep";
    info.lpParameters = "0.3";
    info.nShow = SW_HIDE;
    ASSERT_TRUE(ShellExecuteExA(&info));
    EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(info.hProcess));

    info.fMask = SEE_MASK_DEFAULT;
    info.lpParameters = "0";
    ASSERT_TRUE(ShellExecuteExA(&info));
    EXPECT_EQ(info.hProcess, nullptr) << "no process handle unless asked for";

    info.lpFile = "/nonexistent/7z";
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), SE_ERR_FNF);
}

struct shell_failure {
    const char* name;
    const char* operation;
    const char* file;
    const char* directory;
    intptr_t expected;
};

class ShellExecuteFails : public testing::TestWithParam<shell_failure> {};

TEST_P(ShellExecuteFails, WithAShellErrorCode) {
    const shell_failure& c = GetParam();
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  ShellExecuteA(nullptr, c.operation, c.file, "x", c.directory, SW_HIDE)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellExecuteFails,
    testing::Values(shell_failure{"MissingProgram", "open", "/nonexistent/7z", "/", SE_ERR_FNF},
                    shell_failure{"MissingFolder", "open", "/bin/true", "/nonexistent", SE_ERR_PNF},
                    shell_failure{"NotAProgram", "open", "/", "/", SE_ERR_ACCESSDENIED},
                    shell_failure{"UnknownVerb", "print", "/bin/true", "/", SE_ERR_NOASSOC}),
    [](const testing::TestParamInfo<shell_failure>& info) { return std::string(info.param.name); });

// The start that waits: the program's exit code, or -1 and why; one that outlasts the wait is
// ended and leaves no zombie behind.
TEST(RunProgram, WaitsForTheEndOrForAsLongAsAllowed) {
    const struct {
        const char* name;
        std::vector<std::string> argv;
        DWORD wait_ms;
        int code;
        DWORD error;
    } cases[] = {
        {"ends with its code", {"/bin/sh", "-c", "exit 3"}, INFINITE, 3, 0},
        {"ends within the wait", {"/bin/true"}, 10000, 0, 0},
        {"still running when the wait ends",
         {"/bin/sleep", "30"},
         100,
         -1,
         static_cast<DWORD>(WAIT_TIMEOUT)},
        {"cannot start", {"/nonexistent/program"}, 100, -1, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        pal::spawn_request request;
        request.argv = c.argv;
        request.quiet = true;
        DWORD error = 0;
        EXPECT_EQ(pal::run_program(request, error, c.wait_ms), c.code) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << c.name << ": a child is left";
    }
}

TEST(Toolhelp, ListsProcessesByExecutableName) {
    scratch_folder folder;
    // A program whose file name is Chinese arrives in GBK.
    fs::path exe = folder.path() / "\xE5\xBC\x95\xE6\x93\x8E-QUARNEL";
    fs::copy_file("/bin/sleep", exe);
    started_program p(pal::os_to_gbk(exe.string()) + " 300");
    ASSERT_TRUE(p.ok) << p.error;

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    std::map<DWORD, PROCESSENTRY32> seen;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        seen[entry.th32ProcessID] = entry;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(CloseHandle(snapshot));

    ASSERT_TRUE(seen.count(GetCurrentProcessId()));
    const PROCESSENTRY32& self = seen[GetCurrentProcessId()];
    EXPECT_STREQ(self.szExeFile, fs::path(proc_link(getpid(), "exe")).filename().c_str());
    EXPECT_EQ(self.th32ParentProcessID, static_cast<DWORD>(getppid()));
    EXPECT_GE(self.cntThreads, 1u);
    ASSERT_TRUE(seen.count(p.pi.dwProcessId));
    EXPECT_STREQ(seen[p.pi.dwProcessId].szExeFile, "\xD2\xFD\xC7\xE6-QUARNEL");
}

TEST(Toolhelp, RefusesASmallRecordAndForeignHandles) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = 8;
    EXPECT_FALSE(Process32First(snapshot, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(snapshot);
    entry.dwSize = sizeof entry;
    EXPECT_FALSE(Process32First(snapshot, &entry)) << "a closed snapshot";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CreateToolhelp32Snapshot(0, 0), INVALID_HANDLE_VALUE);
}

TEST(OpenProcess, EndsAProcessByItsId) {
    started_program p("sleep 300");
    ASSERT_TRUE(p.ok);
    HANDLE h = OpenProcess(PROCESS_TERMINATE, TRUE, p.pi.dwProcessId);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(TerminateProcess(h, 0));
    EXPECT_EQ(WaitForSingleObject(h, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(TerminateProcess(h, 0)) << "an ended process cannot be ended again";
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(OpenProcess, FailsForAnIdThatDoesNotExist) {
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0x7FFFFFF0u), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(TerminateProcess(nullptr, 0));
}

// The id of a started program that has ended may be taken by another process at once. To make
// that happen where it can do harm, the test is its programs' reaper (a child subreaper), and on
// the first SIGCHLD (the start's middle process ending) it waits for the started program, reaps
// it and has a new process of its own take its id, all before the start can go on.
std::atomic<pid_t> program_reaped{0};
std::atomic<pid_t> id_taker{0};

void take_the_program_id(int, siginfo_t* info, void*) {
    static bool done = false;
    if (done) return;
    done = true;
    const pid_t middle = info->si_pid;
    pid_t ended;
    int status;
    while ((ended = waitpid(-1, &status, 0)) == middle || (ended < 0 && errno == EINTR)) {
    }
    if (ended <= 0) return;
    program_reaped = ended;
    struct clone_args args = {};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<uintptr_t>(&ended);
    args.set_tid_size = 1;
    const long taker = syscall(SYS_clone3, &args, sizeof args);
    if (taker == 0) {
        // It holds nothing of the start's (the handler may run before the start has closed
        // its end of the status channel).
        syscall(SYS_close_range, 3U, ~0U, 0U);
        for (;;) pause();
    }
    if (taker > 0) id_taker = static_cast<pid_t>(taker);
}

// Exit code 0 when the handle of a program whose id was taken again still says it ended.
int wait_on_a_program_whose_id_was_taken() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction on_child = {};
    on_child.sa_sigaction = take_the_program_id;
    on_child.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGCHLD, &on_child, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    char line[] = "true";
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "no start: %u\n", static_cast<unsigned>(GetLastError()));
        return 3;
    }
    if (id_taker == 0 || program_reaped != static_cast<pid_t>(pi.dwProcessId)) {
        std::fprintf(stderr, "the program's id was not taken again\n");
        return 2;
    }
    const DWORD state = WaitForSingleObject(pi.hProcess, 0);
    kill(id_taker, SIGKILL);
    waitpid(id_taker, nullptr, 0);
    if (state != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the handle waits on the process that took the program's id\n");
        return 1;
    }
    return 0;
}

TEST(CreateProcessDeathTest, HandleStaysWithTheProgramWhenItsIdIsTakenAgain) {
    // Choosing a new process's id takes the right to restore checkpoints: without it the
    // kernel refuses before it looks at the id (EPERM), with it our own id is taken (EEXIST).
    pid_t self = getpid();
    struct clone_args probe = {};
    probe.exit_signal = SIGCHLD;
    probe.set_tid = reinterpret_cast<uintptr_t>(&self);
    probe.set_tid_size = 1;
    if (syscall(SYS_clone3, &probe, sizeof probe) != -1 || errno != EEXIST)
        GTEST_SKIP() << "cannot choose a process id here: " << std::strerror(errno);
    // In a fresh process of its own: its only thread gets the SIGCHLD.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(wait_on_a_program_whose_id_was_taken()), testing::ExitedWithCode(0), "");
}

TEST(ModuleFileName, IsTheExecutableInGbk) {
    std::string expected = pal::os_to_gbk(proc_link(getpid(), "exe"));
    char buffer[PAL_PATH_MAX];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), expected);
    EXPECT_EQ(buffer[n], '\0');
    // Too small: cut, NUL-terminated, the whole size and ERROR_INSUFFICIENT_BUFFER.
    char small[6];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), expected.substr(0, 5));
}

TEST(Sleep, PausesAtLeastAsLong) {
    auto before = std::chrono::steady_clock::now();
    Sleep(50);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
}

}  // namespace
