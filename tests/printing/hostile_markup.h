// Markup shaped to cost a print engine far more than its size: each shape takes its size, so that
// tests make it small and the benchmark makes it as large as found in the wild, or larger.
#pragma once

#include <string>

namespace hostile {

std::string repeat(const std::string& text, long count);

// An opening "<!-->" that a careless reading takes for a comment running on, then bold elements
// never closed, each one level deeper.
std::string comment_then_bold(long bold);
// Rounds of 400 divs closed only inside a title whose end tag has a longer name (</titlex>): the
// title's text runs on over the closing tags, and the divs stay open.
std::string raw_text_ended_by_longer_name(long rounds);
// <q><ul></q> and <b><div></b> over and over: end tags the tree builder ignores or works
// around, leaving elements open.
std::string quote_around_list(long count);
std::string bold_around_block(long count);
// Inside a paragraph, distinct bold elements; every following paragraph opens them all again.
std::string formatting_reopened(long distinct, long paragraphs);
// Rows of one cell spanning colspan columns.
std::string wide_rows(long rows, long colspan);
// Rows of one cell each spanning every row below it: each row is a column wider than the last.
std::string rowspan_staircase(long rows);
// A style rule whose selector names div combinators times, then divs nested depth deep that it
// never matches: selector matching goes back over every way of picking the ancestors.
std::string selector_backtracking(long combinators, long depth);
// One letter in a font pixels high, and one block pixels high.
std::string huge_letter(long pixels);
std::string tall_block(long pixels);

// A progressive JPEG of width x height in one colour, whose last scan comes extra_scans more
// times: a decoder goes over every pixel again for each scan.
std::string progressive_jpeg(int width, int height, int extra_scans);
// An SVG image of width x height covered by rectangles blurred over a wide radius.
std::string blurred_svg(int width, int height, long rectangles);
// bytes as a data: URI of the given type.
std::string data_uri(const std::string& bytes, const char* type);
// An image drawn in a box of 600 x 600 CSS pixels.
std::string image_page(const std::string& uri);

}  // namespace hostile
