/*
 * Encodes and decodes the messages between the engine and the layout process. wire_writer appends
 * fixed-width values in host byte order to a payload, and can keep large buffers as spans that are
 * sent from where they lie. wire_reader takes the values back, either from a string or from a
 * socket in pieces of at most 64 KiB. Each message travels as a 16-byte frame (kind, a zero word,
 * length) followed by its payload. send_message interleaves payload and spans; receive_message
 * buffers a whole payload, while receive_header leaves it on the socket for a socket-backed
 * reader. write_layout and read_layout mirror each other field by field, so both must change
 * together and in the same order.
 */
#include "port/htmlayout/src/layout_wire.h"

#include "port/htmlayout/src/layout_limits.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace htmlayout {

// A string is an 8-byte length followed by its bytes, the shape wire_reader::str expects.
wire_writer& wire_writer::str(const std::string& v) {
    u64(v.size());
    message_.payload += v;
    return *this;
}

// Only the length enters payload; the span records payload.size() as its offset, where the bytes
// would have been appended. Example: after 20 payload bytes, a 100-byte span sits at 20, and the
// next field lies at payload offset 20 but at wire offset 120.
wire_writer& wire_writer::str_in_place(const char* data, size_t size) {
    u64(size);
    message_.spans.push_back(message::span{message_.payload.size(), data, size});
    return *this;
}

// The byte count that goes on the wire, and so the length the frame announces: the payload plus
// every span.
uint64_t message::size() const {
    uint64_t total = payload.size();
    for (const span& s : spans) total += s.size;
    return total;
}

// Sixteen bytes in the order x, y, width, height; wire_reader::position reads them in the same
// order.
wire_writer& wire_writer::position(const litehtml::position& v) {
    return i32(v.x).i32(v.y).i32(v.width).i32(v.height);
}

wire_writer& wire_writer::color(const litehtml::web_color& v) {
    return u8(v.red).u8(v.green).u8(v.blue).u8(v.alpha);
}

// Thirty-two bytes, corners clockwise from top left, x before y for each corner.
wire_writer& wire_writer::radius(const litehtml::border_radiuses& v) {
    return i32(v.top_left_x)
        .i32(v.top_left_y)
        .i32(v.top_right_x)
        .i32(v.top_right_y)
        .i32(v.bottom_right_x)
        .i32(v.bottom_right_y)
        .i32(v.bottom_left_x)
        .i32(v.bottom_left_y);
}

// Taken when the piece at hand is short. remaining() counts buffered bytes plus bytes still due on
// the socket, so a request for more than the rest of the payload fails before touching the socket.
// On failure out is zeroed and ok_ stays false, so every later read also fails and yields zeros.
bool wire_reader::take_slowly(void* out, size_t size) {
    if (!ok_ || remaining() < size) {
        ok_ = false;
        std::memset(out, 0, size);
        return false;
    }
    char* to = static_cast<char*>(out);
    while (size > 0) {
        // Even when remaining() promised the bytes, refill can still fail on the deadline or a
        // closed socket.
        if (at_ == end_ && !refill()) {
            ok_ = false;
            std::memset(to, 0, size);
            return false;
        }
        const size_t n = std::min(size, static_cast<size_t>(end_ - at_));
        std::memcpy(to, at_, n);
        at_ += n;
        to += n;
        size -= n;
    }
    return true;
}

// Each fixed-width read takes exactly the bytes the matching writer call put down; take zeroes v
// on failure, so a failed read returns 0, never garbage.
uint8_t wire_reader::u8() {
    uint8_t v;
    take(&v, sizeof v);
    return v;
}

uint32_t wire_reader::u32() {
    uint32_t v;
    take(&v, sizeof v);
    return v;
}

int32_t wire_reader::i32() {
    int32_t v;
    take(&v, sizeof v);
    return v;
}

uint64_t wire_reader::u64() {
    uint64_t v;
    take(&v, sizeof v);
    return v;
}

std::string wire_reader::str() {
    const uint64_t size = u64();
    // The announced length is checked against what is left before allocating. Example: a length of
    // 2^40 with 100 bytes left yields an empty string and a failed reader, with no allocation.
    if (!ok_ || size > remaining()) {
        ok_ = false;
        return std::string();
    }
    std::string v(static_cast<size_t>(size), '\0');
    take(&v[0], v.size());
    return v;
}

size_t wire_reader::count(size_t min_size) {
    const uint64_t n = u64();
    // Dividing remaining() rather than multiplying n avoids overflow. Example: 120 bytes left with
    // min_size 12 allows up to 10 elements and rejects 11. min_size must not be zero.
    if (!ok_ || n > remaining() / min_size) {
        ok_ = false;
        return 0;
    }
    return static_cast<size_t>(n);
}

int32_t wire_reader::in_range(int32_t low, int32_t high) {
    const int32_t v = i32();
    // On a value out of range, low is returned so the caller still holds a value within its bounds
    // while the reader fails.
    if (v < low || v > high) {
        ok_ = false;
        return low;
    }
    return v;
}

litehtml::position wire_reader::position() {
    litehtml::position p;
    p.x = i32();
    p.y = i32();
    p.width = i32();
    p.height = i32();
    return p;
}

litehtml::web_color wire_reader::color() {
    // Read into named locals first because the evaluation order of constructor arguments is
    // unspecified; this keeps red, green, blue and alpha in wire order.
    const uint8_t red = u8(), green = u8(), blue = u8(), alpha = u8();
    return litehtml::web_color(red, green, blue, alpha);
}

litehtml::border_radiuses wire_reader::radius() {
    litehtml::border_radiuses r;
    r.top_left_x = i32();
    r.top_left_y = i32();
    r.top_right_x = i32();
    r.top_right_y = i32();
    r.bottom_right_x = i32();
    r.bottom_right_y = i32();
    r.bottom_left_x = i32();
    r.bottom_left_y = i32();
    return r;
}

namespace {

using clock = std::chrono::steady_clock;

// Waits until fd has something to read; false past the deadline.
bool wait_readable(int fd, clock::time_point deadline) {
    // The time left is recomputed on each pass, so retries after EINTR or a poll timeout do not
    // stretch the deadline.
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // The poll timeout is capped at 60000 ms so the cast to int cannot overflow; on a timeout
        // the loop runs again and the deadline check ends it. A hang-up also counts as ready, and
        // the recv that follows then returns 0.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

// No piece is at hand at first, so the first read goes through take_slowly and refill.
wire_reader::wire_reader(int fd, uint64_t length, clock::time_point deadline)
    : at_(nullptr), end_(nullptr), fd_(fd), unread_(length), deadline_(deadline) {}

// Never asks for more than unread_, so the next message's bytes stay on the socket. recv may
// deliver fewer than asked, and at_ and end_ cover only what arrived. A return of 0 means the
// other side closed.
bool wire_reader::refill() {
    if (fd_ < 0 || unread_ == 0) return false;
    piece_.resize(static_cast<size_t>(std::min<uint64_t>(unread_, 64 * 1024)));
    if (!wait_readable(fd_, deadline_)) return false;
    ssize_t n;
    do {
        n = ::recv(fd_, &piece_[0], piece_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    unread_ -= static_cast<uint64_t>(n);
    at_ = piece_.data();
    end_ = piece_.data() + n;
    return true;
}

namespace {

// Sent as the raw struct in host layout: 16 bytes without padding. reserved is written as zero and
// ignored on receipt.
struct frame {
    uint32_t kind;
    uint32_t reserved;
    uint64_t length;
};

// Loops over partial sends; an error or a zero-byte send gives false.
bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        // A layout process that has gone must not end the engine with SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes into out.
bool receive_exactly(int fd, char* out, size_t size, const clock::time_point* deadline) {
    // With a null deadline each recv blocks without limit; with one, each recv waits for
    // readability first.
    while (size > 0) {
        if (deadline && !wait_readable(fd, *deadline)) return false;
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool receive_frame(int fd, message_kind& kind, uint64_t& length,
                   const clock::time_point* deadline) {
    frame f;
    if (!receive_exactly(fd, reinterpret_cast<char*>(&f), sizeof f, deadline)) return false;
    // An oversized length is refused before any payload is read. The kind is passed on unchecked;
    // callers compare it with what they expect.
    if (f.length > max_message_bytes) return false;
    kind = static_cast<message_kind>(f.kind);
    length = f.length;
    return true;
}

}  // namespace

// Spans must be in ascending order of at, as str_in_place makes them. Example: with a 30-byte
// payload and spans at 10 (100 bytes) and at 20 (50 bytes), this sends payload[0,10), span one,
// payload[10,20), span two, then payload[20,30): 180 bytes, matching the frame.
bool send_message(int fd, const message& m) {
    const uint64_t length = m.size();
    if (length > max_message_bytes) return false;
    const frame f{static_cast<uint32_t>(m.kind), 0, length};
    if (!send_all(fd, reinterpret_cast<const char*>(&f), sizeof f)) return false;
    size_t sent = 0;
    for (const message::span& s : m.spans) {
        if (!send_all(fd, m.payload.data() + sent, s.at - sent) || !send_all(fd, s.data, s.size)) {
            return false;
        }
        sent = s.at;
    }
    return send_all(fd, m.payload.data() + sent, m.payload.size() - sent);
}

// Has no deadline, so it waits as long as the other side keeps the socket open.
bool receive_message(int fd, message& m) {
    uint64_t length = 0;
    if (!receive_frame(fd, m.kind, length, nullptr)) return false;
    // Grown as the bytes come, so that a length announced but never sent costs nothing.
    m.payload.clear();
    const size_t piece = 1 << 20;
    while (m.payload.size() < length) {
        const size_t at = m.payload.size();
        // The payload grows by at most 1 MiB per step, never beyond the announced length.
        m.payload.resize(at + static_cast<size_t>(std::min<uint64_t>(piece, length - at)));
        if (!receive_exactly(fd, &m.payload[at], m.payload.size() - at, nullptr)) return false;
    }
    return true;
}

// The payload stays on the socket for wire_reader(fd, length, deadline) to decode in pieces.
bool receive_header(int fd, message_kind& kind, uint64_t& length, clock::time_point deadline) {
    return receive_frame(fd, kind, length, &deadline);
}

void write_layout(wire_writer& w, const page_layout& layout) {
    const display_list& d = layout.display;
    // Only a capacity hint: strings other than text_bytes are not counted, and an underestimate
    // costs no more than a reallocation.
    w.reserve(64 + 12 * (layout.pages.size() + layout.headers.size()) + 17 * d.items.size() +
              52 * d.clips.size() + 36 * d.texts.size() + d.text_bytes.size() +
              120 * d.backgrounds.size() + 96 * d.borders_drawn.size() + 40 * d.markers.size() +
              80 * layout.fonts.size() + 40 * layout.images.size());
    w.u64(layout.pages.size());
    // Twelve bytes per page, the minimum read_layout passes to count().
    for (const page_slice& p : layout.pages) w.i32(p.top).i32(p.height).i32(p.header);
    w.u64(layout.headers.size());
    for (const header_rows& h : layout.headers) w.i32(h.top).i32(h.bottom).i32(h.table_bottom);

    w.u64(d.items.size());
    for (const auto& item : d.items) {
        w.u8(static_cast<uint8_t>(item.what))
            .i32(item.clip)
            .u32(item.index)
            .i32(item.top)
            .i32(item.bottom);
    }
    w.u64(d.clips.size());
    for (const auto& clip : d.clips) w.position(clip.box).radius(clip.radius).i32(clip.outer);
    w.u64(d.texts.size());
    for (const auto& text : d.texts) {
        w.u64(text.font).color(text.color).position(text.pos).u32(text.offset).u32(text.length);
    }
    // Every text item refers into this one string by offset and length.
    w.str(d.text_bytes);
    w.u64(d.backgrounds.size());
    for (const auto& bg : d.backgrounds) {
        w.str(bg.image)
            .i32(bg.repeat)
            .color(bg.color)
            .position(bg.clip_box)
            .position(bg.border_box)
            .radius(bg.border_radius)
            .i32(bg.image_width)
            .i32(bg.image_height)
            .i32(bg.position_x)
            .i32(bg.position_y);
    }
    w.u64(d.borders_drawn.size());
    for (const auto& b : d.borders_drawn) {
        // Sides go left, top, right, bottom at 12 bytes each; with the radius and the box, each
        // entry takes 96 bytes.
        for (const litehtml::border* side :
             {&b.borders.left, &b.borders.top, &b.borders.right, &b.borders.bottom}) {
            w.i32(side->width).i32(side->style).color(side->color);
        }
        w.radius(b.borders.radius).position(b.box);
    }
    w.u64(d.markers.size());
    for (const auto& m : d.markers) w.str(m.image).i32(m.type).color(m.color).position(m.pos);

    w.u64(layout.fonts.size());
    for (const auto& entry : layout.fonts) {
        const font_face& f = entry.second;
        w.u64(entry.first).str(f.families).i32(f.size).i32(f.weight);
        w.u8(f.italic).u8(f.underline).u8(f.line_through).u8(f.overline);
        w.i32(f.ascent).i32(f.descent);
    }
    w.u64(layout.images.size());
    for (const image_pixels& image : layout.images) {
        cairo_surface_t* surface = image.surface.get();
        // Flushed so that pending drawing reaches memory before the pixel data is read. The pixels
        // are not copied, so each surface must outlive send_message.
        cairo_surface_flush(surface);
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        // ARGB rows as they lie; an image surface's rows have no gaps at these widths.
        w.str(image.src).i32(width).i32(height);
        w.str_in_place(reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)),
                       static_cast<size_t>(cairo_image_surface_get_stride(surface)) * height);
    }
}

namespace {

constexpr int32_t int_max = std::numeric_limits<int32_t>::max();

}  // namespace

bool read_layout(wire_reader& r, page_layout& layout) {
    // Starts from an empty layout; on false, the layout may hold whatever was read before the
    // failure.
    layout = page_layout();
    const size_t pages = r.count(12);
    if (pages > max_pages) return false;
    // The loops stop once the reader fails, so a bad count does not push a run of zeroed entries.
    for (size_t i = 0; i < pages && r.ok(); ++i) {
        page_slice p;
        p.top = r.i32();
        p.height = r.in_range(1, int_max);
        p.header = r.i32();
        layout.pages.push_back(p);
    }
    const size_t headers = r.count(12);
    for (size_t i = 0; i < headers && r.ok(); ++i) {
        header_rows h;
        h.top = r.i32();
        h.bottom = r.i32();
        h.table_bottom = r.i32();
        layout.headers.push_back(h);
    }
    // Pages follow one another from the document's top, each where the last one ended.
    long long next_top = 0;
    for (const page_slice& p : layout.pages) {
        if (p.top != next_top) return false;
        next_top = static_cast<long long>(p.top) + p.height;
        if (p.header < -1 || p.header >= static_cast<int>(layout.headers.size())) return false;
    }

    display_list& d = layout.display;
    d.items.resize(r.count(17));
    for (auto& item : d.items) {
        // The kind byte is cast unchecked here; the check after all the arrays are read rejects
        // unknown kinds.
        item.what = static_cast<display_list::kind>(r.u8());
        item.clip = r.i32();
        item.index = r.u32();
        item.top = r.i32();
        item.bottom = r.i32();
    }
    d.clips.resize(r.count(52));
    for (size_t i = 0; i < d.clips.size(); ++i) {
        d.clips[i].box = r.position();
        d.clips[i].radius = r.radius();
        // Each clip lies inside one made before it: the chain always ends.
        d.clips[i].outer = r.in_range(-1, static_cast<int32_t>(i) - 1);
    }
    d.texts.resize(r.count(36));
    for (auto& text : d.texts) {
        text.font = r.u64();
        text.color = r.color();
        text.pos = r.position();
        text.offset = r.u32();
        text.length = r.u32();
    }
    d.text_bytes = r.str();
    for (const auto& text : d.texts) {
        // Summed in 64 bits, so an offset of 0xFFFFFFFF with a length of 2 cannot wrap and pass.
        if (static_cast<uint64_t>(text.offset) + text.length > d.text_bytes.size()) return false;
    }
    // Ninety-six bytes is the smallest background entry: an empty image string's 8-byte length
    // plus 88 bytes of fixed fields.
    d.backgrounds.resize(r.count(96));
    for (auto& bg : d.backgrounds) {
        bg.image = r.str();
        bg.repeat = static_cast<litehtml::background_repeat>(
            r.in_range(litehtml::background_repeat_repeat, litehtml::background_repeat_no_repeat));
        bg.color = r.color();
        bg.clip_box = r.position();
        bg.border_box = r.position();
        bg.border_radius = r.radius();
        bg.image_width = r.i32();
        bg.image_height = r.i32();
        bg.position_x = r.i32();
        bg.position_y = r.i32();
    }
    d.borders_drawn.resize(r.count(96));
    for (auto& b : d.borders_drawn) {
        for (litehtml::border* side :
             {&b.borders.left, &b.borders.top, &b.borders.right, &b.borders.bottom}) {
            side->width = r.i32();
            side->style = static_cast<litehtml::border_style>(
                r.in_range(litehtml::border_style_none, litehtml::border_style_outset));
            side->color = r.color();
        }
        b.borders.radius = r.radius();
        b.box = r.position();
    }
    // A marker takes at least 32 bytes: an empty string's length, type, color and position.
    d.markers.resize(r.count(32));
    for (auto& m : d.markers) {
        m.image = r.str();
        m.type = static_cast<litehtml::list_style_type>(
            r.in_range(litehtml::list_style_type_none, litehtml::list_style_type_upper_roman));
        m.color = r.color();
        m.pos = r.position();
    }
    // The index checks run only on a wholly read list; after a failure every field reads as zero
    // and could pass them.
    if (!r.ok()) return false;
    for (const auto& item : d.items) {
        size_t size = 0;
        // The item's kind chooses which array its index points into; any other kind rejects the
        // whole layout.
        switch (item.what) {
            case display_list::kind::text:
                size = d.texts.size();
                break;
            case display_list::kind::background:
                size = d.backgrounds.size();
                break;
            case display_list::kind::borders:
                size = d.borders_drawn.size();
                break;
            case display_list::kind::marker:
                size = d.markers.size();
                break;
            default:
                return false;
        }
        if (item.index >= size) return false;
        if (item.clip < -1 || item.clip >= static_cast<int>(d.clips.size())) return false;
    }

    // Each font takes at least 36 bytes. A repeated id lands in the same map entry, so the later
    // face overwrites the earlier one.
    const size_t fonts = r.count(36);
    for (size_t i = 0; i < fonts && r.ok(); ++i) {
        const uint64_t id = r.u64();
        font_face& f = layout.fonts[id];
        f.families = r.str();
        f.size = r.in_range(1, max_font_size);
        f.weight = r.in_range(0, 1000);
        f.italic = r.u8() != 0;
        f.underline = r.u8() != 0;
        f.line_through = r.u8() != 0;
        f.overline = r.u8() != 0;
        f.ascent = r.i32();
        f.descent = r.i32();
    }
    // Each image takes at least 24 bytes: an empty src, width, height and the 8-byte pixel length.
    const size_t images = r.count(24);
    for (size_t i = 0; i < images && r.ok(); ++i) {
        image_pixels image;
        image.src = r.str();
        const int width = r.in_range(1, int_max);
        const int height = r.in_range(1, int_max);
        // The pixel budget is checked before a surface is allocated, and the product is taken in
        // long long so it cannot overflow int.
        if (!r.ok() || static_cast<long long>(width) * height > image_pixel_budget) return false;
        image.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (cairo_surface_status(image.surface.get()) != CAIRO_STATUS_SUCCESS) return false;
        const size_t stride =
            static_cast<size_t>(cairo_image_surface_get_stride(image.surface.get()));
        // The sender's byte count must equal this surface's stride times height, so the rows can
        // be copied in without conversion.
        if (r.str_length() != stride * height) return false;
        // Straight into the surface the pages are drawn from.
        cairo_surface_flush(image.surface.get());
        // Direct writes into cairo's buffer sit between a flush and mark_dirty, as cairo requires
        // for direct access to image data.
        if (!r.bytes(cairo_image_surface_get_data(image.surface.get()), stride * height)) {
            return false;
        }
        cairo_surface_mark_dirty(image.surface.get());
        layout.images.push_back(std::move(image));
    }
    // Trailing bytes after the last image also make the layout fail.
    return r.finished();
}

void write_links(wire_writer& w, const std::vector<link_area>& links) {
    w.u64(links.size());
    for (const link_area& link : links) w.position(link.box).str(link.href);
}

// Each link takes at least 24 bytes: a 16-byte box plus an empty href's length.
bool read_links(wire_reader& r, std::vector<link_area>& links) {
    links.clear();
    const size_t count = r.count(24);
    for (size_t i = 0; i < count && r.ok(); ++i) {
        link_area link;
        link.box = r.position();
        link.href = r.str();
        links.push_back(std::move(link));
    }
    return r.finished();
}

}  // namespace htmlayout
