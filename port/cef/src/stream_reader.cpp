// CefStreamReader over an owned copy of a memory block, or over a read handler.
#include <cstdio>
#include <cstring>
#include <vector>

#include "include/cef_stream.h"

namespace {

// Keeps its own copy of the bytes, so the caller's block is no longer needed once the constructor
// returns; reading starts at offset 0.
class MemoryStreamReader : public CefStreamReader {
public:
    MemoryStreamReader(const void* data, size_t size)
        : bytes_(static_cast<const char*>(data), static_cast<const char*>(data) + size) {}

    // Counts whole items only: with 10 bytes left, size 4 and n 5 it copies 2 items (8 bytes) and
    // returns 2, leaving 2 bytes that a read of that size never takes. A zero size or null ptr
    // reads nothing.
    size_t Read(void* ptr, size_t size, size_t n) override {
        if (size == 0 || ptr == nullptr) return 0;
        const size_t left = bytes_.size() - offset_;
        const size_t items = std::min(n, left / size);
        if (items > 0) {
            std::memcpy(ptr, bytes_.data() + offset_, items * size);
            offset_ += items * size;
        }
        return items;
    }

    // A target before the start or past the end gives -1 and leaves the position unchanged;
    // landing exactly on the end is allowed. With 100 bytes, SEEK_END and -10 moves to 90.
    int Seek(int64_t offset, int whence) override {
        int64_t base = 0;
        switch (whence) {
            case SEEK_SET:
                base = 0;
                break;
            case SEEK_CUR:
                base = static_cast<int64_t>(offset_);
                break;
            case SEEK_END:
                base = static_cast<int64_t>(bytes_.size());
                break;
            default:
                return -1;
        }
        const int64_t target = base + offset;
        if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return -1;
        offset_ = static_cast<size_t>(target);
        return 0;
    }

    int64_t Tell() override { return static_cast<int64_t>(offset_); }
    int Eof() override { return offset_ >= bytes_.size() ? 1 : 0; }
    bool MayBlock() override { return false; }

private:
    const std::vector<char> bytes_;
    size_t offset_ = 0;

    IMPLEMENT_REFCOUNTING(MemoryStreamReader);
};

// Passes every call unchanged to the read handler, which it keeps alive as long as the reader
// lives.
class HandlerStreamReader : public CefStreamReader {
public:
    explicit HandlerStreamReader(CefRefPtr<CefReadHandler> handler) : handler_(handler) {}

    size_t Read(void* ptr, size_t size, size_t n) override { return handler_->Read(ptr, size, n); }
    int Seek(int64_t offset, int whence) override { return handler_->Seek(offset, whence); }
    int64_t Tell() override { return handler_->Tell(); }
    int Eof() override { return handler_->Eof(); }
    bool MayBlock() override { return handler_->MayBlock(); }

private:
    const CefRefPtr<CefReadHandler> handler_;

    IMPLEMENT_REFCOUNTING(HandlerStreamReader);
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
    // A null handler gives a null reader rather than one that fails on each call.
    if (!handler) return nullptr;
    return new HandlerStreamReader(handler);
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(void* data, size_t size) {
    // A null block is accepted only with size 0, giving a reader that is at its end from the
    // start.
    if (data == nullptr && size > 0) return nullptr;
    return new MemoryStreamReader(data, size);
}
