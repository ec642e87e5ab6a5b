/*
 * Builds the archives the tests read: write_zip replaces the file at archive with one entry per
 * map element, name to bytes, and throws on any libzip failure. executable_work_dir gives the
 * folder that the archive cache searches.
 */
#include "tests/virtual_domain/zip_builder.h"

#include <zip.h>

#include <stdexcept>

#include <boost/filesystem/operations.hpp>

void write_zip(const boost::filesystem::path& archive,
               const std::map<std::string, std::string>& entries) {
    int error = 0;
    // ZIP_TRUNCATE empties an existing archive, so a rewrite holds only the entries given here.
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw std::runtime_error("cannot create " + archive.string());
    for (const auto& entry : entries) {
        // libzip reads the bytes when the archive is closed; entries outlives that.
        zip_source_t* source = zip_source_buffer(zip, entry.second.data(), entry.second.size(), 0);
        if (source == nullptr ||
            zip_file_add(zip, entry.first.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            // A source that zip_file_add refused still belongs to the caller, and zip_discard
            // drops the unwritten archive.
            zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("cannot add " + entry.first);
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write " + archive.string());
    }
}

boost::filesystem::path executable_work_dir() {
    // /proc/self/exe is the link Linux keeps to the running executable; two parent_path steps go
    // from the file to its folder's parent.
    return boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}
