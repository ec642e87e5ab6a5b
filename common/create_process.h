// Starting another program without waiting for it.
#pragma once

#include <cstdint>
#include <string>

// Starts command_line (program first, arguments joined by single blanks, nothing quoted) in
// working_folder. Returns 0, or the system's error code of the failed start (2: no such program).
int32_t create_process(const std::string& command_line, const std::string& working_folder,
                       uint16_t show);
