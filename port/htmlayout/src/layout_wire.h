// The messages between the engine and its layout process, and how they travel: a kind, a
// length and the payload, over a stream socket.
//
// The layout process works on markup the page controls; what it sends back is read as untrusted:
// every count is checked against the bytes that are there, every index against what it points
// into, before the engine draws from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "port/htmlayout/src/page_layout.h"

namespace htmlayout {

enum class message_kind : uint32_t {
    // The engine asks.
    load = 1,  // media type, markup
    measure,   // media type, scaled width, page height, whether to ask about each cut
    links,     // -
    root,      // -
    select,    // element, selector
    text,      // element
    // The layout process asks, while it works on a request.
    resource_wanted = 100,  // uri
    page_cut,               // top, extent
    // The engine answers those.
    resource = 200,  // supplied, bytes
    page_extent,     // extent
    // The layout process answers.
    loaded = 300,  // result
    measured,      // result, then the page layout when it is HPR_OK
    link_list,     // links
    elements,      // element numbers
    element_text,  // found, text
};

struct message {
    message_kind kind;
    std::string payload;
    // Bytes that belong in the payload but are sent from where they lie (markup, pixels): each
    // goes in at its offset of payload, in order.
    struct span {
        size_t at;
        const char* data;
        size_t size;
    };
    std::vector<span> spans;
    uint64_t size() const;
};

class wire_writer {
public:
    explicit wire_writer(message_kind kind) : message_{kind, {}, {}} {}
    wire_writer& u8(uint8_t v) { return put(&v, sizeof v); }
    wire_writer& u32(uint32_t v) { return put(&v, sizeof v); }
    wire_writer& i32(int32_t v) { return put(&v, sizeof v); }
    wire_writer& u64(uint64_t v) { return put(&v, sizeof v); }
    // Room for this many more bytes, so that a large message is not copied as it grows.
    void reserve(size_t more) { message_.payload.reserve(message_.payload.size() + more); }
    wire_writer& str(const std::string& v);
    // size bytes at data, counted and sent as str() would send them but not copied: they must
    // stay where they are until the message is sent.
    wire_writer& str_in_place(const char* data, size_t size);
    wire_writer& position(const litehtml::position& v);
    wire_writer& color(const litehtml::web_color& v);
    wire_writer& radius(const litehtml::border_radiuses& v);
    message& done() { return message_; }

private:
    wire_writer& put(const void* v, size_t size) {
        message_.payload.append(static_cast<const char*>(v), size);
        return *this;
    }
    message message_;
};

// Reads a payload front to back, from memory or as it arrives on a socket; any read past its end,
// or of a value out of range, makes the reader fail from then on.
class wire_reader {
public:
    explicit wire_reader(const std::string& payload)
        : at_(payload.data()), end_(payload.data() + payload.size()) {}
    // The next length bytes on fd, read in pieces as they are needed: a large answer is decoded
    // without ever being held whole.
    wire_reader(int fd, uint64_t length, std::chrono::steady_clock::time_point deadline);
    wire_reader(const wire_reader&) = delete;
    wire_reader& operator=(const wire_reader&) = delete;

    bool ok() const { return ok_; }
    // Whole and read to the end.
    bool finished() const { return ok_ && remaining() == 0; }
    uint8_t u8();
    uint32_t u32();
    int32_t i32();
    uint64_t u64();
    std::string str();
    // The length of a str() written by str_in_place; its bytes follow, to be read with bytes().
    uint64_t str_length() { return u64(); }
    bool bytes(void* out, size_t size) { return take(out, size); }
    // A count of elements each at least min_size bytes long on the wire: no more than fit.
    size_t count(size_t min_size);
    // An int in [low, high].
    int32_t in_range(int32_t low, int32_t high);
    litehtml::position position();
    litehtml::web_color color();
    litehtml::border_radiuses radius();

private:
    bool take(void* out, size_t size) {
        // Most reads find their bytes in the piece at hand.
        if (ok_ && static_cast<size_t>(end_ - at_) >= size) {
            std::memcpy(out, at_, size);
            at_ += size;
            return true;
        }
        return take_slowly(out, size);
    }
    bool take_slowly(void* out, size_t size);
    uint64_t remaining() const { return static_cast<uint64_t>(end_ - at_) + unread_; }
    bool refill();

    const char* at_;
    const char* end_;
    bool ok_ = true;
    // Reading from a socket: what is still to come, and the piece at hand.
    int fd_ = -1;
    uint64_t unread_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    std::string piece_;
};

// The largest message either side takes: the display list of a long document and the pixels of
// its images.
constexpr size_t max_message_bytes = size_t{3} << 30;

// Whole messages over a socket; false when the other side has gone or broke the framing, or,
// with a deadline, when it has not come by then.
bool send_message(int fd, const message& m);
bool receive_message(int fd, message& m);
// Only the kind and length of the next message; its payload stays on the socket.
bool receive_header(int fd, message_kind& kind, uint64_t& length,
                    std::chrono::steady_clock::time_point deadline);

void write_layout(wire_writer& w, const page_layout& layout);
// False unless the layout is whole: every index in range, every length within its data.
bool read_layout(wire_reader& r, page_layout& layout);

void write_links(wire_writer& w, const std::vector<link_area>& links);
bool read_links(wire_reader& r, std::vector<link_area>& links);

}  // namespace htmlayout
