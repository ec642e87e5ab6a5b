// A stand-in for a program that the engine or the loader starts: a shell script that records
// its working folder into <record>.cwd and its arguments, one a line, into <record>.args. Each
// record appears whole, so a test that sees it may read it at once.
#pragma once

#include <boost/filesystem/path.hpp>

void write_recording_program(const boost::filesystem::path& program,
                             const boost::filesystem::path& record);
