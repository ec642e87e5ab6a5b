// The parse every printed document goes through in the layout process: its budgets of memory
// and time, the exact check of the tree it builds, the caps on table spans, and a tree freed
// without recursion.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/htmlayout/src/bounded_parse.h"
#include "port/htmlayout/src/markup_limits.h"
#include "tests/printing/hostile_markup.h"

namespace {

using hostile::repeat;
using htmlayout::document_limits;
using htmlayout::parse_budget;
using htmlayout::parse_budget_for;
using htmlayout::parse_markup;
using htmlayout::parse_outcome;

struct parse_case {
    const char* name;
    std::string markup;
    parse_budget budget;
    parse_outcome outcome;
};

const parse_budget ample{64 << 20, 10.0};

const parse_case parse_cases[] = {
    {"a_document", "<title>t</title><table><tr><td>cell</td></tr></table>", ample,
     parse_outcome::parsed},
    {"nested_400_deep", repeat("<div>", 400) + "deep", ample, parse_outcome::parsed},
    {"nested_deeper", repeat("<div>", 600) + "deep", ample, parse_outcome::over_limits},
    {"too_many_nodes", repeat("<i></i>", 600000), parse_budget{256 << 20, 10.0},
     parse_outcome::over_limits},
    // A parse that would need more memory than its budget stops when it runs out.
    {"past_the_bytes", repeat("<i></i>", 20000), parse_budget{1 << 20, 10.0},
     parse_outcome::over_memory},
    // Each bold element makes the tree builder look through every one before it: a parse that
    // takes far longer than its CPU time is stopped at it.
    {"past_the_time", hostile::comment_then_bold(200000), parse_budget{64 << 20, 0.05},
     parse_outcome::over_time},
};

class bounded_parse : public ::testing::TestWithParam<parse_case> {};

TEST_P(bounded_parse, ends_in_its_outcome_within_its_budget) {
    const parse_case& c = GetParam();
    const auto parsed = parse_markup(c.markup, c.budget, document_limits);
    EXPECT_EQ(parsed->outcome(), c.outcome);
    EXPECT_EQ(parsed->output() != nullptr, c.outcome == parse_outcome::parsed);
    EXPECT_LE(parsed->bytes_used(), c.budget.bytes);
}

INSTANTIATE_TEST_SUITE_P(cases, bounded_parse, ::testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(bounded_parse, a_tree_the_first_look_misses_is_refused_after_the_parse) {
    // The first look reads "<!-->" as a comment running to the end and sees no element; the
    // parser builds 3,000 nested bold elements.
    const std::string markup = hostile::comment_then_bold(3000);
    EXPECT_TRUE(htmlayout::markup_within_limits(markup, document_limits));
    const auto parsed = parse_markup(markup, parse_budget_for(markup.size()), document_limits);
    EXPECT_EQ(parsed->outcome(), parse_outcome::over_limits);
}

// The attribute's value on the first td of a parsed tree.
std::string cell_attribute(const GumboNode* node, const char* name) {
    std::vector<const GumboNode*> pending{node};
    while (!pending.empty()) {
        node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT) {
            if (node->v.element.tag == GUMBO_TAG_TD) {
                const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
                return a ? a->value : "";
            }
            children = &node->v.element.children;
        }
        for (unsigned int i = 0; children && i < children->length; ++i) {
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
        }
    }
    return "";
}

struct span_case {
    const char* written;
    const char* colspan;  // as litehtml then reads them
    const char* rowspan;
};

// The values are read as atoi reads them; a value that atoi turns into more than the cap,
// wrapped around or not, becomes the cap.
const span_case span_cases[] = {
    {"5", "5", "5"},
    {"1000", "1000", "1000"},
    {"1001", "1000", "1001"},
    {"65535", "1000", "65534"},
    {"99999999999", "1000", "65534"},
    {"-2147483649", "1000", "65534"},
    {"-3", "-3", "-3"},
    {"wide", "wide", "wide"},
};

class table_spans : public ::testing::TestWithParam<span_case> {};

TEST_P(table_spans, are_capped_as_browsers_cap_them) {
    const span_case& c = GetParam();
    const std::string markup = std::string("<table><tr><td colspan='") + c.written + "' rowspan='" +
                               c.written + "'>x</td></tr></table>";
    const auto parsed = parse_markup(markup, ample, document_limits);
    ASSERT_EQ(parsed->outcome(), parse_outcome::parsed);
    EXPECT_EQ(cell_attribute(parsed->output()->document, "colspan"), c.colspan);
    EXPECT_EQ(cell_attribute(parsed->output()->document, "rowspan"), c.rowspan);
}

INSTANTIATE_TEST_SUITE_P(cases, table_spans, ::testing::ValuesIn(span_cases));

void* parse_and_free(void* markup) {
    // Over the limits, so the tree the parser built is freed along with the outcome.
    const auto parsed =
        parse_markup(*static_cast<const std::string*>(markup), ample, document_limits);
    return reinterpret_cast<void*>(parsed->outcome() == parse_outcome::over_limits);
}

TEST(bounded_parse, a_tree_of_any_depth_is_freed_on_a_small_stack) {
    // gumbo frees a tree one call per level: 200,000 levels need megabytes of stack.
    const std::string markup = repeat("<span>", 200000);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 << 10);
    pthread_t thread;
    ASSERT_EQ(
        pthread_create(&thread, &attributes, &parse_and_free, const_cast<std::string*>(&markup)),
        0);
    void* refused = nullptr;
    pthread_join(thread, &refused);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(refused);
}

}  // namespace
