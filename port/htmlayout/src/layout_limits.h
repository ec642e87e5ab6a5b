// What one document's layout may spend. The layout process sets these limits on itself before it
// reads the markup, so whatever the markup makes the parser, litehtml or an image decoder do, the
// kernel ends the process at them and the document is refused; the engine's own memory and time
// are never at stake.
#pragma once

#include <cstddef>

namespace htmlayout {

// Images are decoded within these: pixels each, pixels a document, and pixels times the passes
// decoding makes over them (a progressive JPEG is decoded once for every scan it holds) a
// document, a few seconds of work; an ordinary progressive photograph of the largest size takes
// a third of it.
constexpr long long image_pixel_budget = 50LL * 1000 * 1000;
constexpr long long document_pixel_budget = 150LL * 1000 * 1000;
constexpr long long document_decode_budget = 1500LL * 1000 * 1000;

// Decoding an image costs about this much CPU a pixel and pass, and this much memory a pixel
// while it runs (the decoder's rows and coefficients, and the image); the image keeps four bytes
// a pixel.
constexpr double decode_seconds_per_pixel_pass = 4e-9;
constexpr size_t decoding_bytes_per_pixel = 12;
constexpr size_t image_bytes_per_pixel = 4;

struct layout_limits {
    double cpu_seconds;
    size_t data_bytes;  // heap and private mappings
};

// For markup of this many bytes, images aside: their decoding adds what it costs, within the
// budgets above, as each image is decoded. The longest real documents, tables of tens of
// thousands of rows, take a few seconds and a few hundred megabytes a megabyte of markup; a
// small document takes a fraction of a second and a few megabytes.
inline layout_limits layout_limits_for(size_t markup_bytes) {
    const double mib = static_cast<double>(markup_bytes) / (1 << 20);
    return layout_limits{3.0 + 10.0 * mib,
                         (size_t{256} << 20) + static_cast<size_t>(mib * (size_t{512} << 20))};
}

// The most a document's images may add.
inline layout_limits image_limits() {
    return layout_limits{document_decode_budget * decode_seconds_per_pixel_pass,
                         static_cast<size_t>(document_pixel_budget) * decoding_bytes_per_pixel};
}

// How long the engine waits for any one answer of the layout process: the CPU time it may take,
// on a machine busy enough to give it a quarter of a processor.
inline long answer_wait_seconds(size_t markup_bytes) {
    return 60 + static_cast<long>(
                    4 * (layout_limits_for(markup_bytes).cpu_seconds + image_limits().cpu_seconds));
}

}  // namespace htmlayout
