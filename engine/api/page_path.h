// Paths that the page names below work_dir ("down"'s save_to, "unzip"'s file). The page writes
// UTF-8 and may separate with '/' or '\', as Windows paths do; the file system is reached through
// GBK names, as every narrow text of the engine.
#pragma once

#include <string>
#include <vector>

// The names of text in order, each converted to GBK. The text is split before it is converted:
// a GBK character may carry the byte of '\' as its second half, UTF-8 never does. Empty names
// (doubled, leading or trailing separators) are left out; "." and ".." are kept.
std::vector<std::string> page_path_names(const std::string& text);
