#include <pal/path.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem.hpp>
#include <locale>

#include "config.h"
#include "settings.h"

std::string make_start_url(const std::string& u) {
    // An https start page would otherwise be looked up as a file of the web application.
    if (boost::algorithm::istarts_with(u, "http://", std::locale::classic()) ||
        boost::algorithm::istarts_with(u, "https://", std::locale::classic())) {
        return u;
    }
    boost::system::error_code error;
    if (boost::filesystem::is_regular_file(narrow_path(u), error)) {
        return "file://" + u;
    }
    return setting("domain") + "local_static/" + u;
}
