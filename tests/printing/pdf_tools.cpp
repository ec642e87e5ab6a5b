#include "pdf_tools.h"

#include <array>
#include <cstdio>
#include <memory>

std::string command_output(const std::string& command) {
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
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string pdf_text(const std::string& pdf_path) {
    return command_output("pdftotext -layout '" + pdf_path + "' - 2>/dev/null");
}
