/*
 * Runs poppler's pdfinfo and pdftotext through the shell and parses their standard output. It
 * reads the page count from the "Pages:" line, a page's text with its layout kept, and each word
 * with its box from pdftotext -bbox. Paths are put in single quotes, and stderr is dropped.
 */
#include "tests/printing/pdf_tools.h"

#include <array>
#include <cstdio>
#include <memory>
#include <regex>

std::string command_output(const std::string& command) {
    // pclose as the deleter closes the pipe on every return; a failed popen yields an empty
    // string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string output;
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        output.append(buffer.data(), n);
    return output;
}

int pdf_page_count(const std::string& pdf_path) {
    std::string info = command_output("pdfinfo '" + pdf_path + "' 2>/dev/null");
    size_t at = info.find("Pages:");
    // Gives -1 when pdfinfo printed no "Pages:" line. Adding 6 skips that label, and atoi skips
    // the blanks after it.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string pdf_text(const std::string& pdf_path) {
    return command_output("pdftotext -layout '" + pdf_path + "' - 2>/dev/null");
}

std::vector<pdf_word> pdf_words(const std::string& pdf_path, int page) {
    const std::string n = std::to_string(page);
    const std::string html = command_output("pdftotext -bbox -f " + n + " -l " + n + " '" +
                                            pdf_path + "' - 2>/dev/null");
    // Compiled once. Groups 1 to 4 are xMin, yMin, xMax and yMax, and group 5 is the word.
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
        "yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<pdf_word> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
        words.push_back(pdf_word{(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                                 std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return words;
}
