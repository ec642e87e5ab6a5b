// zipGetCache on libzip. Records live in a process-wide table that only grows; one mutex
// guards the table and the reading of a new entry, so a record, once handed out, never moves.
#include "harlox.h"

#include <windows.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "pal/path.h"

// The layout callers were built against (see harlox.h).
static_assert(offsetof(zip_cache_record, data) == (sizeof(void*) == 8 ? 0x208 : 0x204),
              "data pointer after the reserved block");
static_assert(offsetof(zip_cache_record, size) == (sizeof(void*) == 8 ? 0x210 : 0x208),
              "size right after the data pointer");

namespace {

// The record's data points into bytes of the same object; each object sits on the heap behind a
// unique_ptr in the table and bytes is never resized after reading, so the pointer handed out
// keeps its address.
struct cached_entry {
    zip_cache_record record = {};
    std::vector<char> bytes;
};

struct archive_closer {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct entry_closer {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Keyed by the caller's texts exactly as given, so two spellings that name one file get two
// separate records.
typedef std::map<std::pair<std::string, std::string>, std::unique_ptr<cached_entry>> cache_table;

std::mutex cache_lock;
cache_table& cache() {
    static cache_table table;
    return table;
}

// The parent of the folder that holds the running executable.
boost::filesystem::path work_dir() {
    std::vector<char> buffer(PAL_PATH_MAX + 1, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), PAL_PATH_MAX);
    // Two steps up: the executable's folder, then its parent; /opt/app/bin/prog gives /opt/app.
    return narrow_path(std::string(buffer.data(), length)).parent_path().parent_path();
}

std::unique_ptr<cached_entry> read_entry(const std::string& archive, const std::string& entry) {
    const boost::filesystem::path zip_path = work_dir() / narrow_path(archive + ".zip");
    int error = 0;
    std::unique_ptr<zip_t, archive_closer> zip(zip_open(zip_path.c_str(), ZIP_RDONLY, &error));
    if (!zip) return nullptr;
    const zip_int64_t index = zip_name_locate(zip.get(), entry.c_str(), 0);
    if (index < 0) return nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The INT32_MAX limit refuses entries of 2 GiB or more and keeps the size within the uint32_t
    // of the record.
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || stat.size > static_cast<zip_uint64_t>(INT32_MAX)) {
        return nullptr;
    }

    auto cached = std::make_unique<cached_entry>();
    cached->bytes.resize(static_cast<size_t>(stat.size));
    // An empty entry opens no file and ends with a null data pointer.
    if (!cached->bytes.empty()) {
        std::unique_ptr<zip_file_t, entry_closer> file(
            zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file) return nullptr;
        size_t done = 0;
        while (done < cached->bytes.size()) {
            const zip_int64_t got =
                zip_fread(file.get(), cached->bytes.data() + done, cached->bytes.size() - done);
            // Returning here drops the partly filled buffer and closes the entry and the archive
            // through their closers.
            if (got <= 0) return nullptr;  // damaged data or a short entry: nothing half-read
            done += static_cast<size_t>(got);
        }
    }
    cached->record.data = cached->bytes.empty() ? nullptr : cached->bytes.data();
    cached->record.size = static_cast<uint32_t>(cached->bytes.size());
    return cached;
}

}  // namespace

extern "C" const zip_cache_record* zipGetCache(const char* archive, const char* entry) {
    if (archive == nullptr || entry == nullptr) return nullptr;
    // Held across read_entry, so two first calls for one key read it once; every other caller
    // waits while an entry is read.
    std::lock_guard<std::mutex> hold(cache_lock);
    auto key = std::make_pair(std::string(archive), std::string(entry));
    const auto found = cache().find(key);
    if (found != cache().end()) return &found->second->record;
    std::unique_ptr<cached_entry> cached = read_entry(key.first, key.second);
    // A failure is not stored, so a later call tries again.
    if (!cached) return nullptr;
    // Taken before the move: moving the unique_ptr leaves the cached_entry where it is, so the
    // address stays valid.
    const zip_cache_record* record = &cached->record;
    cache().emplace(std::move(key), std::move(cached));
    return record;
}
