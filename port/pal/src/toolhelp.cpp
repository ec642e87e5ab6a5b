/*
 * Process32First and Process32Next get their list from a process snapshot read out of /proc.
 * CreateToolhelp32Snapshot reads every numeric /proc entry once into a process_snapshot kept in
 * the handle table. After that, the list does not change. Process32First moves the snapshot's
 * cursor back to the start, and each call copies the next entry out. Process IDs, parents and
 * thread counts come from each process's stat file. Names come from the exe link, or from comm
 * when that link cannot be read.
 */
#include "tlhelp32.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "pal/codepage.h"
#include "port/pal/src/handle_table.h"

namespace {

class process_snapshot : public pal::handle_object {
public:
    std::vector<PROCESSENTRY32> entries;
    size_t next = 0;
};

std::string read_first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The executable's file name; a process without one (a kernel thread, or one we may not look
// into) goes by the name the kernel keeps for it.
std::string executable_name(const std::string& folder) {
    char buffer[4096];
    // One byte is left free, and the length comes from n, because readlink does not add a
    // terminator.
    ssize_t n = ::readlink((folder + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (n > 0) {
        std::string path(buffer, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        // The kernel adds " (deleted)" to the link when the executable file has been removed, and
        // this takes it off.
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        // When the path has no '/', rfind returns npos and npos + 1 wraps to 0, so the whole
        // string is kept.
        return path.substr(path.rfind('/') + 1);
    }
    return read_first_line(folder + "/comm");
}

bool read_entry(const std::string& name, PROCESSENTRY32& entry) {
    const std::string folder = "/proc/" + name;
    // After the command's closing parenthesis: state, parent id, ... the thread count is the
    // 18th field from there.
    std::string stat = read_first_line(folder + "/stat");
    // The command name sits in parentheses and may itself hold ')' or blanks, so the last ')' is
    // the one that closes it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    // A short or empty stat, such as one from a process that has already ended, drops the entry.
    if (values.size() < 18) return false;

    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    entry.th32ProcessID = static_cast<DWORD>(std::strtoul(name.c_str(), nullptr, 10));
    entry.th32ParentProcessID = static_cast<DWORD>(std::strtoul(values[1].c_str(), nullptr, 10));
    // values[0] is stat field 3, so values[17] is field 20, the thread count.
    entry.cntThreads = static_cast<DWORD>(std::strtoul(values[17].c_str(), nullptr, 10));
    // Every entry gets the same fixed priority.
    entry.pcPriClassBase = 8;
    std::string exe = pal::os_to_gbk(executable_name(folder));
    // The memset above zeroed the last byte, and at most MAX_PATH - 1 bytes are copied, so the
    // name always ends in a terminator.
    std::strncpy(entry.szExeFile, exe.c_str(), MAX_PATH - 1);
    return true;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<process_snapshot>();
    while (struct dirent* item = ::readdir(proc.get())) {
        std::string name = item->d_name;
        // Only all-digit names are process folders; others such as "self" are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        PROCESSENTRY32 entry;
        // A process that ends while we read it is simply not in the snapshot.
        if (read_entry(name, entry)) snapshot->entries.push_back(entry);
    }
    return pal::add_handle(snapshot);
}

namespace {

BOOL next_entry(HANDLE snapshot, LPPROCESSENTRY32 entry, bool first) {
    auto taken = pal::find_handle_as<process_snapshot>(snapshot);
    if (!taken) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // dwSize must be at least our structure's size before the whole structure is written through
    // the pointer.
    if (entry == nullptr || entry->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (first) taken->next = 0;
    // An empty snapshot makes even Process32First fail with ERROR_NO_MORE_FILES.
    if (taken->next >= taken->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *entry = taken->entries[taken->next++];
    return TRUE;
}

}  // namespace

BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) {
    return next_entry(snapshot, entry, true);
}

BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) {
    return next_entry(snapshot, entry, false);
}
