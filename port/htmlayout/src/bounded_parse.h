// A document's markup parsed into gumbo's tree with a bounded cost, the tree's shape checked
// before anything else walks it.
//
// gumbo allocates everything through the allocator its options name: here an arena of the parse's
// own. The arena hands out at most a budget of bytes and looks at the thread's CPU time every few
// hundred allocations; past either, the parse stops where it is and the document is refused.
// gumbo keeps nothing but arena memory, so a parse left half way loses nothing. The tree is freed
// with its arena, all at once: gumbo's own free walks it recursively, and a tree deep enough
// overflows any stack.
//
// A parse spends most of its time between allocations in the scope look-ups of the tree
// builder, which grow with the depth of the tree; what runs between two looks at the clock is
// therefore bounded by the tree the budget allows. Text after a very deep element is the one
// stretch that costs per character without allocating: the CPU limit of the process the parse
// runs in is what bounds that.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "port/htmlayout/src/markup_limits.h"

namespace htmlayout {

struct parse_budget {
    size_t bytes;
    double cpu_seconds;  // of the parsing thread
};

// For markup of this many bytes: room for a tree of the document limits' node count and for the
// text it copies, and two seconds of CPU, ten times what the largest real document takes.
parse_budget parse_budget_for(size_t markup_bytes);

enum class parse_outcome {
    parsed,       // a tree within the limits
    over_memory,  // the parse needed more than its budget of bytes
    over_time,    // the parse needed more than its CPU time
    over_limits,  // the tree nests deeper or holds more nodes than the limits
};

// The outcome of one parse, and its tree while it lives.
class parsed_markup {
public:
    parsed_markup() = default;
    ~parsed_markup();
    parsed_markup(const parsed_markup&) = delete;
    parsed_markup& operator=(const parsed_markup&) = delete;

    parse_outcome outcome() const { return outcome_; }
    // The tree, null unless the outcome is parsed.
    GumboOutput* output() const { return output_; }
    // The text parsed: litehtml hands gumbo this very buffer.
    const char* text() const { return text_; }
    // What the arena handed out, and the most it would have.
    size_t bytes_used() const { return used_; }
    size_t bytes_budget() const { return budget_.bytes; }

private:
    friend std::unique_ptr<parsed_markup> parse_markup(const std::string&, const parse_budget&,
                                                       const markup_limits&);
    friend void* arena_allocate(void*, size_t);

    parse_outcome outcome_ = parse_outcome::over_memory;
    GumboOutput* output_ = nullptr;
    const char* text_ = nullptr;
    parse_budget budget_{0, 0};
    std::vector<char*> blocks_;
    char* free_ = nullptr;  // in the last block
    size_t room_ = 0;
    size_t used_ = 0;
    unsigned long allocations_ = 0;
    double deadline_ = 0;  // thread CPU seconds
    void* escape_ = nullptr;
};

// Parses text within budget; a tree over limits is refused, and table spans in the tree are
// capped as browsers cap them (colspan at 1,000, rowspan at 65,534). text must outlive the
// result.
std::unique_ptr<parsed_markup> parse_markup(const std::string& text, const parse_budget& budget,
                                            const markup_limits& limits);

// While it lives, litehtml's parse of parsed's text on this thread hands back parsed's tree
// instead of parsing again. Any other parse through litehtml gives an empty document.
class parse_handover {
public:
    explicit parse_handover(const parsed_markup& parsed);
    ~parse_handover();
    parse_handover(const parse_handover&) = delete;
    parse_handover& operator=(const parse_handover&) = delete;

private:
    const parsed_markup* outer_;
};

}  // namespace htmlayout
