// The loader: ends every running engine, unpacks the engine package that waits in tmp/ into the
// install folder, deletes it and starts the engine again, unless told "-q".
#include <pal/path.h>
#include <shellapi.h>
#include <windows.h>

#include <string>

#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>

#include "common/ascii_case.h"
#include "common/command_line.h"
#include "common/create_process.h"
#include "common/module_path.h"
#include "loader/process_list.h"

namespace fs = boost::filesystem;

namespace {
const DWORD kUnpackLimitMs = 10 * 60 * 1000;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    const std::string args = command_line ? command_line : "";

    // Every engine, whatever letter case its name is in or what letters surround it; ASCII
    // letters only are folded.
    const std::string engine_name = "quarnel" PAL_EXE_SUFFIX;
    process_map plist = get_process_map();
    for (process_map::const_iterator it = plist.begin(); it != plist.end(); ++it) {
        if (ascii_icontains(it->second.szExeFile, engine_name)) kill_process(it->first);
    }

    const fs::path path_cur = narrow_path(get_module_path()).parent_path();
    const fs::path path_7z = path_cur / ("7z" PAL_EXE_SUFFIX);
    const fs::path path_dst = path_cur.parent_path();
    const fs::path zip_file = path_dst / "tmp" / "engine.zip";
    // "x <archive> -o<folder> -aoa", each word quoted only where a blank would split it.
    std::string cmd = "x";
    append_argument(cmd, path_narrow(zip_file));
    append_argument(cmd, "-o" + path_narrow(path_dst));
    append_argument(cmd, "-aoa");
    SHELLEXECUTEINFOA unpack = {};
    unpack.cbSize = sizeof(unpack);
    unpack.fMask = SEE_MASK_NOCLOSEPROCESS;
    unpack.lpVerb = "open";
    const std::string file_7z = path_narrow(path_7z);
    const std::string folder_7z = path_narrow(path_7z.parent_path());
    unpack.lpFile = file_7z.c_str();
    unpack.lpParameters = cmd.c_str();
    unpack.lpDirectory = folder_7z.c_str();
    unpack.nShow = SW_HIDE;
    ShellExecuteExA(&unpack);

    // Linux deletes a file that 7-Zip has not opened yet as readily as one it is reading, so a
    // fixed pause could lose the package, and the engine could start half unpacked: wait for
    // 7-Zip to finish instead (bounded, so that a hung 7-Zip cannot keep the engine away).
    if (unpack.hProcess != nullptr) {
        WaitForSingleObject(unpack.hProcess, kUnpackLimitMs);
        CloseHandle(unpack.hProcess);
    }
    boost::system::error_code ec;
    fs::remove(zip_file, ec);

    if (args == "-q") return 0;

    const fs::path engine = path_dst / "engine" / ("quarnel" PAL_EXE_SUFFIX);
    const fs::path cnf = path_dst / "uicfg.json";
    // The engine takes everything after its own name as the configuration path, so the path
    // goes bare, and reaches the engine's entry as written, blanks and tabs included.
    std::string engine_line;
    if (!append_program(engine_line, path_narrow(engine))) return ERROR_INVALID_PARAMETER;
    engine_line += " " + path_narrow(cnf);
    return create_process(engine_line, path_narrow(engine.parent_path()), SW_SHOW);
}
