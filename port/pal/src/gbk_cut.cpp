/*
 * Treats 0x81 to 0xFE as lead bytes of pairs; a lead byte in the last position counts alone. Stops
 * before any step that would pass limit.
 */
#include "port/pal/src/gbk_cut.h"

namespace pal {

size_t gbk_cut(const char* text, size_t length, size_t limit) {
    size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t step = (c >= 0x81 && c <= 0xFE && i + 1 < length) ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

}  // namespace pal
