/*
 * Walks the text from separator to separator; start runs up to size() inclusive so the last name
 * is taken, and names with end == start are skipped.
 */
#include "engine/api/page_path.h"

#include "common/text.h"

std::vector<std::string> page_path_names(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(utf8_to_gbk(text.substr(start, end - start)));
        start = end + 1;
    }
    return names;
}
