#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

struct entry_case {
    const char* name;
    const char* shell_words;  // as a shell passes them to the program
    std::string command_line;
};

class Entry : public testing::TestWithParam<entry_case> {};

TEST_P(Entry, HandsWinMainTheWordsAfterTheProgramName) {
    std::string command = std::string(ENTRY_PROGRAM) + " " + GetParam().shell_words;
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    std::fgets(line, sizeof line, out);
    int status = pclose(out);
    EXPECT_EQ(std::string(line), hex(GetParam().command_line) + "\n");
    EXPECT_EQ(WEXITSTATUS(status), 7) << "WinMain's result is the exit code";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Entry,
    testing::Values(entry_case{"Nothing", "", ""}, entry_case{"OneWord", "-q", "-q"},
                    entry_case{"WordsJoinedByOneBlank", "a   'b  c'", "a b  c"},
                    entry_case{"EmptyLastWord", "-q ''", "-q "},
                    entry_case{"Utf8BecomesGbk", "\xE6\x8F\x90\xE7\xA4\xBA", "\xCC\xE1\xCA\xBE"}),
    [](const testing::TestParamInfo<entry_case>& info) { return std::string(info.param.name); });

// A program started by CreateProcessA gets the command line after its own word as it was
// written, blanks and tabs included, as Windows hands it to WinMain. Where the text does not
// belong to the process that reads it (a shell that ran the program with other words, keeping
// its pid), the words are joined again instead.
struct started_case {
    const char* name;
    std::string command_line;  // after the program's own word
    std::string handed;        // what WinMain gets
};

void PrintTo(const started_case& c, std::ostream* os) { *os << c.name; }

class StartedEntry : public testing::TestWithParam<started_case> {};

// Runs command_line with CreateProcessA, the child's standard output going to a file; what it
// printed.
std::string output_of_start(const std::string& command_line) {
    char name[] = "/tmp/quarnel-entry-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0) return "no file";
    unlink(name);
    const int saved = dup(1);
    std::fflush(stdout);
    dup2(file, 1);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &si, &pi);
    dup2(saved, 1);
    close(saved);
    if (!started) {
        close(file);
        return "not started";
    }
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::string text;
    char buffer[512];
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(file);
    return text;
}

TEST_P(StartedEntry, HandsWinMainTheCommandLineAsWritten) {
    const std::string program = std::string("\"") + ENTRY_PROGRAM + "\"";
    const std::string command_line = GetParam().command_line.find("@") == 0
                                         ? "/bin/bash -c \"" +
                                               program.substr(1, program.size() - 2) + " " +
                                               GetParam().command_line.substr(1) + "\""
                                         : program + " " + GetParam().command_line;
    EXPECT_EQ(output_of_start(command_line), hex(GetParam().handed) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartedEntry,
    testing::Values(started_case{"TwoBlanksAndATab", "/app/a  b\tc/uicfg.json",
                                 "/app/a  b\tc/uicfg.json"},
                    started_case{"LeadingBlanksGo", "  \t-q", "-q"},
                    started_case{"TrailingBlanksStay", "-q  ", "-q  "},
                    started_case{"QuotesStay", "\"my  cfg.json\"  x", "\"my  cfg.json\"  x"},
                    started_case{"Nothing", "", ""},
                    // bash runs the program in its own place with the words "x" and "y".
                    started_case{"AnotherProgramsText", "@x  y", "x y"}),
    [](const testing::TestParamInfo<started_case>& info) { return std::string(info.param.name); });

}  // namespace
