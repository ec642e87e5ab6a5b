// A private folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

class temp_folder {
public:
    temp_folder()
        : path_(boost::filesystem::canonical(boost::filesystem::temp_directory_path()) /
                boost::filesystem::unique_path("quarnel-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(path_);
    }
    ~temp_folder() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const boost::filesystem::path& path() const { return path_; }

private:
    boost::filesystem::path path_;
};

inline void write_file(const boost::filesystem::path& path, const std::string& content) {
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream out(path.string(), std::ios::binary);
    out << content;
}

inline std::string read_file(const boost::filesystem::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shell script that records, one per line, its arguments into <record>.args and its working
// folder into <record>.cwd: a stand-in for a program the engine starts.
inline void write_recording_program(const boost::filesystem::path& program,
                                    const boost::filesystem::path& record) {
    write_file(program,
               "#!/bin/sh\n"
               "pwd > '" +
                   record.string() +
                   ".cwd.part'\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                   record.string() +
                   ".args.part'\n"
                   "mv '" +
                   record.string() + ".args.part' '" + record.string() +
                   ".args'\n"
                   "mv '" +
                   record.string() + ".cwd.part' '" + record.string() + ".cwd'\n");
    boost::filesystem::permissions(program, boost::filesystem::owner_all |
                                                boost::filesystem::group_read |
                                                boost::filesystem::others_read);
}

// Started programs run on their own; this waits (generously) until one has left its record.
inline bool wait_for_file(const boost::filesystem::path& path, int timeout_ms = 10000) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (boost::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return boost::filesystem::exists(path);
}
