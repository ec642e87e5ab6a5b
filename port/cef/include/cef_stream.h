// Readable streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/cef_base.h"

class CefStreamReader : public virtual CefBase {
public:
    // A stream over a copy of size bytes at data; the caller's buffer may go right after.
    static CefRefPtr<CefStreamReader> CreateForData(void* data, size_t size);

    // Reads up to n items of size bytes; returns the number of items read.
    virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
    // whence: SEEK_SET, SEEK_CUR or SEEK_END; returns 0 on success.
    virtual int Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    virtual int Eof() = 0;
};
