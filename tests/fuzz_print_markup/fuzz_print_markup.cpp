// Feeds arbitrary markup to the first look and the bounded parse that every document to print
// goes through, and checks the bounds they promise, with limits small enough for the fuzzer's
// inputs to reach:
// - the parse never hands gumbo more memory than its budget, and ends within its CPU time (give
//   or take the few hundred allocations between two looks at the clock);
// - a tree the parse accepts nests no deeper and holds no more nodes than the limits, and its
//   table spans are capped. The tree is walked again here by recursion, so that a tree past the
//   depth limit that got through would overflow the sanitizer's stack.
// The first look may accept what the parse then refuses (it is a fast filter only); neither may
// crash, leak or hang.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "port/htmlayout/src/bounded_parse.h"
#include "port/htmlayout/src/markup_limits.h"

namespace {

const htmlayout::markup_limits limits{64, 3000};
const htmlayout::parse_budget budget{4 << 20, 0.5};

struct tree_shape {
    size_t depth = 0;
    size_t nodes = 0;
    bool spans_capped = true;
};

void walk(const GumboNode* node, size_t depth, tree_shape& shape) {
    ++shape.nodes;
    if (depth > shape.depth) shape.depth = depth;
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned int i = 0; i < attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
            const int read = static_cast<int>(std::strtol(a->value, nullptr, 10));
            if ((std::strcmp(a->name, "colspan") == 0 && read > 1000) ||
                (std::strcmp(a->name, "rowspan") == 0 && read > 65534)) {
                shape.spans_capped = false;
            }
        }
        children = &node->v.element.children;
    }
    for (unsigned int i = 0; children && i < children->length; ++i) {
        walk(static_cast<const GumboNode*>(children->data[i]), depth + 1, shape);
    }
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string markup(reinterpret_cast<const char*>(data), size);
    htmlayout::markup_within_limits(markup, limits);
    const double start = thread_cpu_seconds();
    const auto parsed = htmlayout::parse_markup(markup, budget, limits);
    const double spent = thread_cpu_seconds() - start;
    if (parsed->bytes_used() > budget.bytes) __builtin_trap();
    if (spent > budget.cpu_seconds + 1.0) __builtin_trap();
    if (parsed->outcome() == htmlayout::parse_outcome::parsed) {
        tree_shape shape;
        walk(parsed->output()->document, 1, shape);
        if (shape.depth > limits.depth || shape.nodes > limits.nodes || !shape.spans_capped) {
            __builtin_trap();
        }
    } else if (parsed->output() != nullptr) {
        __builtin_trap();
    }
    return 0;
}
