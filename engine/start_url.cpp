#include <pal/path.h>

#include <boost/filesystem.hpp>

#include "common/ascii_case.h"
#include "engine/config.h"
#include "engine/settings.h"

std::string make_start_url(const std::string& u) {
    // An https start page would otherwise be looked up as a file of the web application.
    if (ascii_istarts_with(u, "http://") || ascii_istarts_with(u, "https://")) {
        return u;
    }
    boost::system::error_code error;
    if (boost::filesystem::is_regular_file(narrow_path(u), error)) {
        return "file://" + u;
    }
    return setting("domain") + "local_static/" + u;
}
