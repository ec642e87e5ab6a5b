// Readable streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/cef_base.h"

// The source behind a stream made by CefStreamReader::CreateForHandler: whatever holds the
// bytes (a buffer of its own, for one) and reads them out.
class CefReadHandler : public virtual CefBase {
public:
    virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
    virtual int Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    virtual int Eof() = 0;
    // True when a read may wait on something (a file, the network) rather than memory.
    virtual bool MayBlock() = 0;
};

class CefStreamReader : public virtual CefBase {
public:
    // A stream over a copy of size bytes at data; the caller's buffer may go right after.
    static CefRefPtr<CefStreamReader> CreateForData(void* data, size_t size);
    // A stream that reads from handler, which it keeps until the stream goes; no copy is made.
    static CefRefPtr<CefStreamReader> CreateForHandler(CefRefPtr<CefReadHandler> handler);

    // Reads up to n items of size bytes; returns the number of items read.
    virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
    // whence: SEEK_SET, SEEK_CUR or SEEK_END; returns 0 on success.
    virtual int Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    virtual int Eof() = 0;
    virtual bool MayBlock() = 0;
};
