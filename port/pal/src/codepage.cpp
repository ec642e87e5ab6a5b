/*
 * Converts text between GBK (CP936), UTF-16 in the host's byte order and UTF-8 through iconv. Each
 * public function keeps its own thread_local converter, so every thread has one descriptor per
 * direction. They all hand the input, a starting output size and an invalid_input_rule to convert,
 * which grows the output as needed. When input cannot be converted, convert writes the rule's
 * replacement, steps over the bad input as the rule says, and goes on.
 */
#include "pal/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace pal {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Naming the byte order matches char16_t as it lies in memory, so no byte order mark is read or
// written.
const char kUtf16[] = "UTF-16LE";
#else
const char kUtf16[] = "UTF-16BE";
#endif

// One descriptor per direction and thread: opening a converter costs far more than a short
// conversion, and a descriptor carries shift state, so threads must not share one.
class converter {
public:
    // iconv_open gives (iconv_t)-1 on failure; ok() tests for exactly that value.
    converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~converter() {
        if (ok()) iconv_close(cd_);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// How to step over input the target cannot take, and what to write in its place.
struct invalid_input_rule {
    // Returns how many input bytes to step over, counted from the first one that failed.
    size_t (*skip)(const char* in, size_t left);
    const char* replacement;
    size_t replacement_size;
};

size_t skip_byte(const char*, size_t) { return 1; }

size_t skip_utf16_unit(const char* in, size_t left) {
    // A lone trailing byte cannot form a unit, so all that is left is skipped.
    if (left < 2) return left;
    char16_t unit;
    std::memcpy(&unit, in, 2);
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
        char16_t next;
        std::memcpy(&next, in + 2, 2);
        if (next >= 0xDC00 && next <= 0xDFFF) return 4;  // one character, one replacement
    }
    return 2;
}

template <typename Out>
Out convert(const converter& cv, const char* in, size_t in_size, size_t capacity_units,
            const invalid_input_rule& rule) {
    typedef typename Out::value_type unit;
    Out out;
    // Empty input, or a converter that failed to open, gives an empty result.
    if (in_size == 0 || !cv.ok()) return out;
    out.resize(capacity_units);
    // Clears shift state left over from an earlier call, since the descriptor is reused by every
    // call on this thread.
    iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
    char* in_ptr = const_cast<char*>(in);
    size_t in_left = in_size;
    char* out_base = reinterpret_cast<char*>(&out[0]);
    size_t out_used = 0;
    while (in_left > 0) {
        char* out_ptr = out_base + out_used;
        size_t out_left = out.size() * sizeof(unit) - out_used;
        size_t r = iconv(cv.get(), &in_ptr, &in_left, &out_ptr, &out_left);
        out_used = static_cast<size_t>(out_ptr - out_base);
        // Any result other than -1 means all of the input was converted.
        if (r != static_cast<size_t>(-1)) break;
        const int error = errno;
        // The buffer also grows when the replacement would not fit. Example: 3 units become 3 * 2
        // + 4 = 10. Without E2BIG, control falls through and the replacement is written.
        if (error == E2BIG || out.size() * sizeof(unit) - out_used < rule.replacement_size) {
            out.resize(out.size() * 2 + 4);
            out_base = reinterpret_cast<char*>(&out[0]);
            if (error == E2BIG) continue;
        }
        // Any other error ends the conversion, keeping what was converted so far.
        if (error != EILSEQ && error != EINVAL) break;
        std::memcpy(out_base + out_used, rule.replacement, rule.replacement_size);
        out_used += rule.replacement_size;
        size_t skip = rule.skip(in_ptr, in_left);
        in_ptr += skip;
        in_left -= skip;
        // Resets the state after skipping, so the next call starts clean from the new position.
        iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
    }
    // out_used counts bytes, and the result is sized in units.
    out.resize(out_used / sizeof(unit));
    return out;
}

const char16_t kReplacementUnit = 0xFFFD;
const char kReplacementUtf8[] = "\xEF\xBF\xBD";
const invalid_input_rule kFromGbkToUtf16 = {skip_byte,
                                            reinterpret_cast<const char*>(&kReplacementUnit), 2};
const invalid_input_rule kFromGbkToUtf8 = {skip_byte, kReplacementUtf8, 3};
const invalid_input_rule kFromUtf16 = {skip_utf16_unit, "?", 1};
const invalid_input_rule kFromUtf8 = {skip_byte, "?", 1};

}  // namespace

std::u16string gbk_to_utf16(const std::string& gbk) {
    // The capacity is a starting size, counted in UTF-16 units; convert grows it when it is short.
    thread_local converter cv(kUtf16, "CP936");
    // Every GBK byte or byte pair gives at most one unit.
    return convert<std::u16string>(cv, gbk.data(), gbk.size(), gbk.size(), kFromGbkToUtf16);
}

std::string utf16_to_gbk(const std::u16string& units) {
    thread_local converter cv("CP936", kUtf16);
    return convert<std::string>(cv, reinterpret_cast<const char*>(units.data()), units.size() * 2,
                                units.size() * 2, kFromUtf16);
}

std::string gbk_to_os(const std::string& gbk) {
    thread_local converter cv("UTF-8", "CP936");
    // Three bytes per input byte holds the widest case: the three-byte replacement written for a
    // single bad byte.
    return convert<std::string>(cv, gbk.data(), gbk.size(), gbk.size() * 3, kFromGbkToUtf8);
}

std::string os_to_gbk(const std::string& utf8) {
    thread_local converter cv("CP936", "UTF-8");
    return convert<std::string>(cv, utf8.data(), utf8.size(), utf8.size(), kFromUtf8);
}

}  // namespace pal
