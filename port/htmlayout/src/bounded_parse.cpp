#include "port/htmlayout/src/bounded_parse.h"

#include <dlfcn.h>
#include <time.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace htmlayout {
namespace {

constexpr size_t block_size = 1 << 20;
// Larger requests get a block of their own.
constexpr size_t own_block = 64 << 10;
// How many allocations go by between two looks at the clock.
constexpr unsigned long clock_interval = 256;

constexpr int colspan_cap = 1000;
constexpr int rowspan_cap = 65534;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Where the arena leaves a parse that went past its budget: back into parse_markup.
struct escape_hatch {
    std::jmp_buf to_parse;
};

}  // namespace

// gumbo's allocator. It runs inside gumbo and may leave it by longjmp: nothing here may own
// anything that needs destroying.
void* arena_allocate(void* userdata, size_t size) {
    auto* arena = static_cast<parsed_markup*>(userdata);
    auto* hatch = static_cast<escape_hatch*>(arena->escape_);
    const size_t rounded = (size + 15) & ~static_cast<size_t>(15);
    if (rounded < size || rounded > arena->budget_.bytes - arena->used_) {
        std::longjmp(hatch->to_parse, static_cast<int>(parse_outcome::over_memory) + 1);
    }
    if (++arena->allocations_ % clock_interval == 0 && thread_cpu_seconds() > arena->deadline_) {
        std::longjmp(hatch->to_parse, static_cast<int>(parse_outcome::over_time) + 1);
    }
    char* memory;
    if (rounded > own_block) {
        memory = static_cast<char*>(std::malloc(rounded));
        if (!memory)
            std::longjmp(hatch->to_parse, static_cast<int>(parse_outcome::over_memory) + 1);
        arena->blocks_.push_back(memory);
    } else {
        if (rounded > arena->room_) {
            char* block = static_cast<char*>(std::malloc(block_size));
            if (!block) {
                std::longjmp(hatch->to_parse, static_cast<int>(parse_outcome::over_memory) + 1);
            }
            arena->blocks_.push_back(block);
            arena->free_ = block;
            arena->room_ = block_size;
        }
        memory = arena->free_;
        arena->free_ += rounded;
        arena->room_ -= rounded;
    }
    arena->used_ += rounded;
    return memory;
}

namespace {

// Memory goes back with the arena, not piece by piece.
void arena_free(void*, void*) {}

// Caps colspan and rowspan where litehtml would read a larger number: it reads the attribute
// as atoi does.
void cap_table_spans(GumboNode* root) {
    std::vector<GumboNode*> pending{root};
    while (!pending.empty()) {
        GumboNode* node = pending.back();
        pending.pop_back();
        GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            GumboVector& attributes = node->v.element.attributes;
            for (unsigned int i = 0; i < attributes.length; ++i) {
                auto* attribute = static_cast<GumboAttribute*>(attributes.data[i]);
                const bool colspan = std::strcmp(attribute->name, "colspan") == 0;
                if (!colspan && std::strcmp(attribute->name, "rowspan") != 0) continue;
                const int cap = colspan ? colspan_cap : rowspan_cap;
                if (static_cast<int>(std::strtol(attribute->value, nullptr, 10)) > cap) {
                    // Static text: the tree is only ever freed with its arena.
                    attribute->value = colspan ? "1000" : "65534";
                }
            }
            children = &node->v.element.children;
        } else if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        }
        if (!children) continue;
        for (unsigned int i = 0; i < children->length; ++i) {
            pending.push_back(static_cast<GumboNode*>(children->data[i]));
        }
    }
}

}  // namespace

parsed_markup::~parsed_markup() {
    for (char* block : blocks_) std::free(block);
}

parse_budget parse_budget_for(size_t markup_bytes) {
    // gumbo takes about 150 bytes a node.
    return parse_budget{(size_t{128} << 20) + 2 * markup_bytes, 2.0};
}

std::unique_ptr<parsed_markup> parse_markup(const std::string& text, const parse_budget& budget,
                                            const markup_limits& limits) {
    auto parsed = std::make_unique<parsed_markup>();
    parsed->text_ = text.c_str();
    parsed->budget_ = budget;
    parsed->deadline_ = thread_cpu_seconds() + budget.cpu_seconds;
    // Never grown inside gumbo: a block holds at least own_block bytes of what was handed out,
    // but for the one being filled.
    parsed->blocks_.reserve(2 * (budget.bytes / own_block) + 2);
    escape_hatch hatch;
    parsed->escape_ = &hatch;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &arena_allocate;
    options.deallocator = &arena_free;
    options.userdata = parsed.get();
    // Every recorded error would keep a copy of the stack of open elements.
    options.max_errors = 0;
    const int escaped = setjmp(hatch.to_parse);
    if (escaped != 0) {
        parsed->outcome_ = static_cast<parse_outcome>(escaped - 1);
        parsed->escape_ = nullptr;
        return parsed;
    }
    GumboOutput* output = gumbo_parse_with_options(&options, text.c_str(), text.size());
    parsed->escape_ = nullptr;
    if (!tree_within_limits(output->document, limits)) {
        parsed->outcome_ = parse_outcome::over_limits;
        return parsed;
    }
    cap_table_spans(output->document);
    parsed->output_ = output;
    parsed->outcome_ = parse_outcome::parsed;
    return parsed;
}

namespace {

thread_local const parsed_markup* handed_over = nullptr;
// The empty document given to a parse that was not handed over.
thread_local std::unique_ptr<parsed_markup> stand_in;
const std::string nothing;

}  // namespace

parse_handover::parse_handover(const parsed_markup& parsed) : outer_(handed_over) {
    handed_over = &parsed;
}

parse_handover::~parse_handover() { handed_over = outer_; }

}  // namespace htmlayout

// litehtml parses with gumbo_parse and frees with gumbo_destroy_output. This program defines
// both, and the dynamic linker binds litehtml's calls here before libgumbo: litehtml gets the
// tree parsed within bounds, and the tree is not freed behind the arena's back.
extern "C" __attribute__((visibility("default"))) GumboOutput* gumbo_parse(const char* buffer) {
    using namespace htmlayout;
    if (handed_over && handed_over->text() == buffer && handed_over->output()) {
        return handed_over->output();
    }
    stand_in = parse_markup(nothing, parse_budget_for(0), document_limits);
    return stand_in->output();
}

extern "C" __attribute__((visibility("default"))) void gumbo_destroy_output(
    const GumboOptions* options, GumboOutput* output) {
    using namespace htmlayout;
    if (!output) return;
    if ((handed_over && output == handed_over->output()) ||
        (stand_in && output == stand_in->output())) {
        return;
    }
    using destroy_function = void (*)(const GumboOptions*, GumboOutput*);
    static const auto gumbo_own =
        reinterpret_cast<destroy_function>(dlsym(RTLD_NEXT, "gumbo_destroy_output"));
    if (gumbo_own) gumbo_own(options, output);
}
