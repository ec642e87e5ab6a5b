// Whether a path lies inside a folder, judged element by element (never as text, where
// "/app/web2" would begin with "/app/web"). Page input names files below the install folder; the
// checks that keep it there all go through here.
#pragma once

#include <boost/filesystem/path.hpp>

// Whether every element of folder begins path, in order. Both are taken as written: resolve
// links first where they matter. A path counts as inside itself.
bool path_inside(const boost::filesystem::path& folder, const boost::filesystem::path& path);

// Whether path, with its symbolic links followed as far as it exists, lies strictly below
// folder (itself resolved). The followed form goes to resolved, so that what was checked is what
// gets used. False when either cannot be resolved.
bool resolves_below(const boost::filesystem::path& folder, const boost::filesystem::path& path,
                    boost::filesystem::path& resolved);
