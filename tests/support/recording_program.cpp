/*
 * Writes a shell script that records its working directory and its arguments, one per line, in
 * record.cwd and record.args. Each file is written as .part and then renamed, args before cwd, so
 * once record.cwd exists both files are whole.
 */
#include "tests/support/recording_program.h"

#include <string>

#include <boost/filesystem/operations.hpp>

#include "tests/support/test_files.h"

namespace fs = boost::filesystem;

void write_recording_program(const fs::path& program, const fs::path& record) {
    const std::string r = record.string();
    write_file(program,
               "#!/bin/sh\n"
               "pwd > '" +
                   r +
                   ".cwd.part'\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                   r +
                   ".args.part'\n"
                   "mv '" +
                   r + ".args.part' '" + r +
                   ".args'\n"
                   "mv '" +
                   r + ".cwd.part' '" + r + ".cwd'\n");
    // Owner read, write and execute let the test run the script; group and others may only read
    // it.
    fs::permissions(program, fs::owner_all | fs::group_read | fs::others_read);
}
