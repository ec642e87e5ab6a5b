// The archive-cache library: hands out the bytes of an entry of a zip archive that lies in the
// install folder, read once and kept for the life of the process.
//
// A C interface, as the library was a DLL. The archive name is the web application's folder
// name as configured (narrow, GBK); the archive is <work_dir>/<name>.zip, work_dir being the
// parent of the folder that holds the running executable. Entries are named by their path
// inside the archive, with '/' between folders, letter case significant.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(HARLOX_BUILDING)
#define HARLOX_API __attribute__((visibility("default")))
#else
#define HARLOX_API
#endif

// What zipGetCache hands out; the caller reads data and size only. The 32-bit library placed
// the data pointer at byte 0x204 and the size at 0x208; on 64-bit Linux the pointer is 8 bytes
// and aligned to 8, so here data lies at byte 520 (0x208) and size at 528 (0x210). Code reads
// the fields by name, never by offset.
typedef struct zip_cache_record {
    unsigned char reserved[516];  // the library's own; never read by callers
    const char* data;             // the entry's bytes; null for an empty entry
    uint32_t size;                // the entry's size in bytes
} zip_cache_record;

// The cached record of entry in the archive named archive, or null when either text is null,
// the archive cannot be opened, it has no such entry, the entry cannot be read, or it is 2 GiB
// or larger. A record stays valid, unchanged, until the process ends; callers never free or
// write it. Safe to call from any number of threads at once. A miss is not remembered: an
// archive that appears later is found then.
HARLOX_API const zip_cache_record* zipGetCache(const char* archive, const char* entry);

#ifdef __cplusplus
}
#endif
