// Reading back printed PDFs with poppler's command-line tools.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

// Standard output of a shell command; the command's arguments are the test's own.
std::string command_output(const std::string& command);
int pdf_page_count(const std::string& pdf_path);
std::string pdf_text(const std::string& pdf_path);

// A word as pdftotext -bbox places it on its page, in points from the top left corner.
struct pdf_word {
    std::string text;
    double left, top, right, bottom;
};
// The words of one page (from 1), in pdftotext's reading order.
std::vector<pdf_word> pdf_words(const std::string& pdf_path, int page = 1);
