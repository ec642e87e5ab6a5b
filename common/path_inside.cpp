/*
 * Compares paths element by element; resolves_below first resolves both paths, then requires the
 * folder's elements to begin the path and the path to be longer.
 */
#include "common/path_inside.h"

#include <boost/filesystem/operations.hpp>
#include <iterator>

namespace fs = boost::filesystem;

bool path_inside(const fs::path& folder, const fs::path& path) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        if (inner == path.end() || *inner != *outer) return false;
    }
    return true;
}

bool resolves_below(const fs::path& folder, const fs::path& path, fs::path& resolved) {
    boost::system::error_code error;
    const fs::path real_folder = fs::canonical(folder, error);
    if (error) return false;
    resolved = fs::weakly_canonical(path, error);
    if (error) return false;
    // Being longer by element count makes it strictly below: the folder itself, with equal counts,
    // is refused.
    return path_inside(real_folder, resolved) &&
           std::distance(real_folder.begin(), real_folder.end()) <
               std::distance(resolved.begin(), resolved.end());
}
