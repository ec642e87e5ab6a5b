/*
 * Builds each hostile input as a string whose size grows with its arguments, mostly by repeating a
 * fragment through repeat. The markup builders only join text. progressive_jpeg encodes a real
 * one-colour image with libjpeg in memory and inserts copies of its last scan before the closing
 * marker. data_uri and image_page wrap any bytes so that a page can show them in an img element.
 */
#include "tests/printing/hostile_markup.h"

#include <glib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>
// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace hostile {

std::string repeat(const std::string& text, long count) {
    std::string all;
    // Reserves the full length up front so the loop appends without reallocating; repeat("<b>",
    // 3000) reserves 9000 bytes.
    all.reserve(text.size() * static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) all += text;
    return all;
}

std::string comment_then_bold(long bold) { return "<!-->" + repeat("<b>", bold); }

std::string raw_text_ended_by_longer_name(long rounds) {
    // Each round is built once and then repeated: 400 opening divs, the mismatched title, 400
    // closing divs, then the real title end tag. Two rounds give 1,600 div tags and two titles.
    return repeat(repeat("<div>", 400) + "<title></titlex>" + repeat("</div>", 400) + "</title>",
                  rounds);
}

std::string quote_around_list(long count) { return repeat("<q><ul></q>", count); }

std::string bold_around_block(long count) { return repeat("<b><div></b>", count); }

std::string formatting_reopened(long distinct, long paragraphs) {
    std::string markup = "<p>";
    for (long i = 0; i < distinct; ++i) {
        // Adding 100000 gives every id six digits at the counts used here, and each id differs, so
        // no two bold elements are alike.
        markup += "<b id=bold-" + std::to_string(100000 + i) + ">";
    }
    // The first paragraph holds all the bold start tags, and every later "<p>x" comes after them.
    return markup + repeat("<p>x", paragraphs);
}

std::string wide_rows(long rows, long colspan) {
    return "<table>" + repeat("<tr><td colspan=" + std::to_string(colspan) + ">x</td></tr>", rows) +
           "</table>";
}

std::string rowspan_staircase(long rows) {
    // Every row's one cell asks for the same 65534 rows, so each cell spans all the rows after it.
    return "<table>" + repeat("<tr><td rowspan=65534>x", rows) + "</table>";
}

std::string selector_backtracking(long combinators, long depth) {
    // The selector is "x" followed by combinators descendant "div" steps. The document has no x
    // element, so no div matches and every chain of ancestors gets tried.
    return "<style>x" + repeat(" div", combinators) + "{color:red}</style>" +
           repeat("<div>", depth) + "x" + repeat("</div>", depth);
}

std::string huge_letter(long pixels) {
    return "<p style=\"font-size:" + std::to_string(pixels) + "px\">X</p>";
}

std::string tall_block(long pixels) {
    return "<div style=\"height:" + std::to_string(pixels) + "px\"></div>";
}

std::string progressive_jpeg(int width, int height, int extra_scans) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer and sets size when compression finishes; the
    // buffer is released with std::free once it has been copied.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // libjpeg needs in_color_space set before jpeg_set_defaults, which reads it.
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // One row of identical pixels is written for every scanline, so the whole image is one colour.
    for (size_t x = 0; x < row.size(); x += 3) {
        row[x] = 200;
        row[x + 1] = 120;
        row[x + 2] = 40;
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const std::string image(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    // The last scan runs from the last start-of-scan marker to the end-of-image marker.
    const size_t last_scan = image.rfind("\xFF\xDA");
    // The scan runs from the last start-of-scan marker up to the two-byte end marker at the very
    // end, and leaves that marker out.
    const std::string scan = image.substr(last_scan, image.size() - 2 - last_scan);
    // The image without its end marker, then the copies, then the end marker again. With
    // extra_scans 0 the result equals the encoded image.
    return image.substr(0, image.size() - 2) + repeat(scan, extra_scans) + "\xFF\xD9";
}

std::string blurred_svg(int width, int height, long rectangles) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    // Each rectangle covers the whole picture and carries the same wide blur filter.
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + w + "' height='" + h +
           "'><filter id='f'><feGaussianBlur stdDeviation='300'/></filter>" +
           repeat("<rect width='" + w + "' height='" + h + "' fill='red' filter='url(#f)'/>",
                  rectangles) +
           "</svg>";
}

std::string data_uri(const std::string& bytes, const char* type) {
    // g_base64_encode returns a new string, which is freed with g_free once it has been copied
    // into uri.
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string uri = std::string("data:") + type + ";base64," + base64;
    g_free(base64);
    return uri;
}

std::string image_page(const std::string& uri) {
    return "<p>before</p><img src='" + uri + "' width='600' height='600'><p>after</p>";
}

}  // namespace hostile
