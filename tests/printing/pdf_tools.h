// Reading back printed PDFs with poppler's command-line tools.
#pragma once

#include <string>

#include "scratch_folder.h"

// Standard output of a shell command; the command's arguments are the test's own.
std::string command_output(const std::string& command);
int pdf_page_count(const std::string& pdf_path);
std::string pdf_text(const std::string& pdf_path);
