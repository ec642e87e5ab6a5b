#include "pal/path.h"

#include "pal/codepage.h"

boost::filesystem::path narrow_path(const std::string& gbk) {
    return boost::filesystem::path(pal::gbk_to_os(gbk));
}

std::string path_narrow(const boost::filesystem::path& path) {
    return pal::os_to_gbk(path.string());
}
