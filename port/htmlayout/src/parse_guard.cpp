/*
 * Guards nest per thread: each constructor makes itself current and each destructor restores the
 * outer one. The gumbo_parse below checks only the innermost live guard, and without one it parses
 * unchecked.
 */
#include "port/htmlayout/src/parse_guard.h"

#include <gumbo.h>

#include <cstring>

#include "port/htmlayout/src/markup_limits.h"

namespace htmlayout {
namespace {
thread_local parse_guard* current_guard = nullptr;
}

parse_guard::parse_guard() : outer_(current_guard) { current_guard = this; }

parse_guard::~parse_guard() { current_guard = outer_; }

}  // namespace htmlayout

extern "C" __attribute__((visibility("default"))) GumboOutput* gumbo_parse(const char* buffer) {
    GumboOptions options = kGumboDefaultOptions;
    // Zero keeps gumbo from recording any parse error.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, buffer, std::strlen(buffer));
    htmlayout::parse_guard* guard = htmlayout::current_guard;
    if (guard && output &&
        !htmlayout::tree_within_limits(output->document, htmlayout::document_limits)) {
        guard->refuse();
        gumbo_destroy_output(&options, output);
        // litehtml still gets a valid output, of an empty document.
        output = gumbo_parse_with_options(&options, "", 0);
    }
    return output;
}
