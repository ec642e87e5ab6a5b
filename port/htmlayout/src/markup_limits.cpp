/*
 * Works out, from raw markup, whether the HTML tree built from it could grow deeper or larger than
 * the given limits, and checks a built Gumbo tree against the same limits. markup_within_limits
 * scans the text for comments, declarations, tags and text runs, skipping the content of raw-text
 * elements. It feeds each piece to tree_model, which imitates the tree builder's stack of open
 * elements, its list of formatting elements with markers, implied end tags and table handling. The
 * scan stops as soon as the model goes over a limit. tree_within_limits walks the Gumbo tree with
 * an explicit stack, counting nodes and path length.
 */
#include "port/htmlayout/src/markup_limits.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace htmlayout {
namespace {

// Exact, case-sensitive comparison; the scanner passes names already lower-cased by read_name.
bool one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

// Void elements are counted as nodes but never pushed, so they add no depth.
bool is_void(const std::string& name) {
    return one_of(name, {"area",  "base",  "basefont", "bgsound", "br",    "col",     "embed",
                         "frame", "hr",    "image",    "img",     "input", "keygen",  "link",
                         "meta",  "param", "source",   "track",   "wbr",   "menuitem"});
}

// Elements whose content is text up to their own end tag.
bool is_raw_text(const std::string& name) {
    return one_of(name,
                  {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Elements tracked in the formatting list and reopened when closed out of order.
bool is_formatting(const std::string& name) {
    return one_of(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                         "strong", "tt", "u"});
}

// Elements that put a marker into the list of formatting elements to reopen.
bool sets_marker(const std::string& name) {
    return one_of(name, {"td", "th", "caption", "applet", "object", "marquee", "template"});
}

// Start tags that close an open p.
bool closes_p(const std::string& name) {
    return one_of(name,
                  {"address", "article", "aside",   "blockquote", "center",     "details", "dialog",
                   "dir",     "div",     "dl",      "fieldset",   "figcaption", "figure",  "footer",
                   "form",    "h1",      "h2",      "h3",         "h4",         "h5",      "h6",
                   "header",  "hgroup",  "hr",      "li",         "main",       "menu",    "nav",
                   "ol",      "p",       "pre",     "section",    "summary",    "table",   "ul",
                   "dd",      "dt",      "listing", "plaintext",  "xmp"});
}

bool is_heading(const std::string& name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool is_table_part(const std::string& name) {
    return one_of(name, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"});
}

// A model of the HTML tree builder's stack of open elements, enough to bound the depth of the
// tree that the parser will build. Where it cannot follow the parser it keeps elements open
// rather than closing them, so that it errs towards a deeper tree.
class tree_model {
public:
    explicit tree_model(const markup_limits& limits) : limits_(limits) {}

    bool over() const { return over_; }

    // One node for each text run with something other than whitespace; closed formatting elements
    // are reopened first, as they would wrap that text.
    void text() {
        count_node();
        reopen_formatting();
    }

    void start_tag(const std::string& name, const std::string& attributes, bool self_closing) {
        // html, head and body are neither counted nor pushed.
        if (one_of(name, {"html", "head", "body"})) return;
        count_node();
        // Implied closings are skipped inside svg or math, where a self-closing tag also opens
        // nothing.
        if (foreign_ == 0) close_implied_by(name);
        if (!closes_p(name) && !is_table_part(name)) reopen_formatting();
        if (is_void(name) || (foreign_ > 0 && self_closing)) return;
        push(name, attributes);
    }

    void end_tag(const std::string& name) {
        if (one_of(name, {"html", "head", "body", "br"})) return;
        // Outside foreign content, a formatting end tag goes through the formatting list; any
        // other end tag pops to the innermost match in scope, or does nothing when there is none.
        if (is_formatting(name) && foreign_ == 0) {
            close_formatting(name);
            return;
        }
        const int at = find_in_scope(name);
        if (at >= 0) pop_to(at);
    }

private:
    // The key is the name plus the raw attribute text, so markup differing only in attribute
    // spacing makes distinct keys. Markers have an empty key.
    struct formatting_entry {
        std::string key;  // the tag and its attributes: equal elements are reopened at most thrice
        std::string name;
        bool marker = false;
        bool open = false;  // on the stack; closed ones are reopened before the next content
    };
    using entry_list = std::list<formatting_entry>;
    // entry points into formatting_ only while has_entry is true; a std::list keeps the iterator
    // valid when other entries are erased.
    struct open_element {
        std::string name;
        entry_list::iterator entry;
        bool has_entry = false;
    };

    void count_node() {
        // Every counted start tag and text run adds one, void elements included.
        if (++nodes_ > limits_.nodes) over_ = true;
    }

    void push(const std::string& name, const std::string& attributes) {
        open_element element{name, formatting_.end(), false};
        if (foreign_ == 0 && is_formatting(name)) {
            const std::string key = name + attributes;
            // Counts the entries equal to this one after the last marker; once three are present
            // the earliest is forgotten before the new one goes in. Example: with four identical b
            // tags the list still holds three entries.
            int equal = 0;
            auto first = formatting_.end();
            for (auto it = after_last_marker(); it != formatting_.end(); ++it) {
                if (it->key == key) {
                    if (equal++ == 0) first = it;
                }
            }
            if (equal >= 3) forget_entry(first);
            element.entry = formatting_.insert(formatting_.end(), {key, name, false, true});
            element.has_entry = true;
        } else if (foreign_ == 0 && sets_marker(name)) {
            element.entry = formatting_.insert(formatting_.end(), {"", name, true, true});
            element.has_entry = true;
        }
        // foreign_ is the number of open elements from the outermost svg or math inward.
        if (name == "svg" || name == "math" || foreign_ > 0) ++foreign_;
        ++open_by_name_[name];
        stack_.push_back(std::move(element));
        if (stack_.size() > limits_.depth) over_ = true;
    }

    void pop() {
        open_element& top = stack_.back();
        --open_by_name_[top.name];
        if (foreign_ > 0) --foreign_;
        if (top.has_entry) {
            // Closing a marker element drops the marker and every entry after it; a formatting
            // element popped by some other end tag is only marked closed, so the next content
            // reopens it.
            if (top.entry->marker) {
                formatting_.erase(top.entry, formatting_.end());
            } else {
                top.entry->open = false;
            }
        }
        stack_.pop_back();
    }

    // Leaves index elements on the stack: pop_to(i) removes element i and all above it.
    void pop_to(int index) {
        while (static_cast<int>(stack_.size()) > index) pop();
    }

    // An entry that leaves the list: the open element that it stood for no longer refers to it.
    void forget_entry(entry_list::iterator entry) {
        for (auto& element : stack_) {
            if (element.has_entry && element.entry == entry) element.has_entry = false;
        }
        formatting_.erase(entry);
    }

    entry_list::iterator after_last_marker() {
        for (auto it = formatting_.end(); it != formatting_.begin();) {
            --it;
            if (it->marker) return std::next(it);
        }
        return formatting_.begin();
    }

    // Formatting elements that an end tag closed out of order are opened again before the next
    // content, nested as they were: this is how misnested markup grows deeper than it looks.
    void reopen_formatting() {
        for (auto it = after_last_marker(); it != formatting_.end() && !over_; ++it) {
            if (it->open) continue;
            it->open = true;
            ++open_by_name_[it->name];
            stack_.push_back(open_element{it->name, it, true});
            if (stack_.size() > limits_.depth) over_ = true;
        }
    }

    void close_formatting(const std::string& name) {
        // Takes the last entry with this name after the last marker. If it is on the stack, it and
        // everything above it are popped; either way the entry leaves the list. With no entry, the
        // end tag does nothing.
        const auto begin = after_last_marker();
        for (auto it = formatting_.end(); it != begin;) {
            --it;
            if (it->name != name) continue;
            if (it->open) {
                for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i) {
                    if (stack_[i].has_entry && stack_[i].entry == it) {
                        pop_to(i);
                        break;
                    }
                }
            }
            forget_entry(it);
            return;
        }
    }

    // The index of the innermost open element called name that the parser would close, or -1.
    int find_in_scope(const std::string& name) {
        // open_by_name_ lets a name that is not open fail without a scan. Table parts stop only at
        // table or template; other names also stop at cells, captions and the other scope
        // boundaries.
        auto open = open_by_name_.find(name);
        if (open == open_by_name_.end() || open->second <= 0) return -1;
        const bool table = is_table_part(name);
        for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i) {
            const std::string& n = stack_[i].name;
            if (n == name) return i;
            if (table ? (n == "table" || n == "template")
                      : one_of(n, {"table", "td", "th", "caption", "applet", "marquee", "object",
                                   "template"})) {
                return -1;
            }
        }
        return -1;
    }

    // Elements that a start tag closes before it opens.
    void close_implied_by(const std::string& name) {
        if (closes_p(name)) close_if_open("p");
        if (name == "li") close_if_open("li", {"ul", "ol"});
        if (name == "dd" || name == "dt") {
            close_if_open("dd", {"dl"});
            close_if_open("dt", {"dl"});
        }
        if (is_heading(name) && !stack_.empty() && is_heading(stack_.back().name)) pop();
        if (name == "option" || name == "optgroup") {
            if (!stack_.empty() && stack_.back().name == "option") pop();
        }
        if (name == "optgroup" && !stack_.empty() && stack_.back().name == "optgroup") pop();
        if (name == "button") close_if_open("button");
        // A new a or nobr first closes one still in the list, as a second a inside an open one
        // would.
        if (name == "a" || name == "nobr") {
            for (auto it = after_last_marker(); it != formatting_.end(); ++it) {
                if (it->name == name) {
                    close_formatting(name);
                    break;
                }
            }
        }
        if (is_table_part(name)) close_table_parts(name);
    }

    // Stops at scope boundaries and at also_stop. Example: for li, ul, li, the inner li meets ul
    // first and leaves the outer li open.
    void close_if_open(const char* name, std::initializer_list<const char*> also_stop = {}) {
        auto open = open_by_name_.find(name);
        if (open == open_by_name_.end() || open->second <= 0) return;
        for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i) {
            const std::string& n = stack_[i].name;
            if (n == name) {
                pop_to(i);
                return;
            }
            if (one_of(n, {"table", "td", "th", "caption", "applet", "marquee", "object",
                           "template", "button"}) ||
                one_of(n, also_stop)) {
                return;
            }
        }
    }

    // A row closes the open cell and row, a cell the open cell, a section everything up to its
    // table, and a table directly inside a table closes that table.
    void close_table_parts(const std::string& name) {
        if (name == "caption") return;
        for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i) {
            const std::string& n = stack_[i].name;
            if (n == "table") {
                if (name == "table" && i == static_cast<int>(stack_.size()) - 1) pop_to(i);
                if (name != "table") pop_to(i + 1);
                return;
            }
            if (n == "td" || n == "th" || n == "caption") {
                if (name == "table") return;  // a table inside a cell
                pop_to(i);
                continue;
            }
            if (n == "tr" &&
                (name == "tr" || name == "tbody" || name == "thead" || name == "tfoot")) {
                pop_to(i);
                continue;
            }
            if ((n == "tbody" || n == "thead" || n == "tfoot") &&
                (name == "tbody" || name == "thead" || name == "tfoot")) {
                pop_to(i);
                continue;
            }
            // A cell start tag directly in a row or section stops here and leaves them open.
            if (n == "tr" || n == "tbody" || n == "thead" || n == "tfoot") return;
        }
    }

    const markup_limits limits_;
    std::vector<open_element> stack_;
    entry_list formatting_;
    // Open elements per name, kept in step with stack_ by push and pop.
    std::unordered_map<std::string, int> open_by_name_;
    int foreign_ = 0;
    size_t nodes_ = 0;
    bool over_ = false;
};

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The tag name at p, lower case, and the position after it.
size_t read_name(const std::string& markup, size_t p, std::string& name) {
    name.clear();
    while (p < markup.size() && !is_space(markup[p]) && markup[p] != '/' && markup[p] != '>') {
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(markup[p]))));
        ++p;
    }
    return p;
}

// The end of a tag's attributes: the position of its '>' (or the end), quotes respected.
size_t tag_end(const std::string& markup, size_t p) {
    char quote = 0;
    for (; p < markup.size(); ++p) {
        const char c = markup[p];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    return p;
}

// Where the raw text of element name ends: the start of its end tag, or the end.
size_t raw_text_end(const std::string& markup, size_t p, const std::string& name) {
    while ((p = markup.find("</", p)) != std::string::npos) {
        if (p + 2 + name.size() <= markup.size() &&
            strncasecmp(markup.c_str() + p + 2, name.c_str(), name.size()) == 0) {
            return p;
        }
        p += 2;
    }
    return markup.size();
}

}  // namespace

bool markup_within_limits(const std::string& markup, const markup_limits& limits) {
    tree_model tree(limits);
    const size_t n = markup.size();
    std::string name;
    size_t p = 0;
    while (p < n && !tree.over()) {
        // A '<' that is the last character is also taken as text; runs of only whitespace add no
        // node.
        if (markup[p] != '<' || p + 1 >= n) {
            size_t next = markup.find('<', p + 1);
            if (next == std::string::npos) next = n;
            if (std::any_of(markup.begin() + p, markup.begin() + next,
                            [](char c) { return !is_space(c); })) {
                tree.text();
            }
            p = next;
            continue;
        }
        const char c = markup[p + 1];
        if (markup.compare(p, 4, "<!--") == 0) {
            const size_t end = markup.find("-->", p + 4);
            p = end == std::string::npos ? n : end + 3;
        } else if (c == '!' || c == '?') {
            const size_t end = markup.find('>', p);
            p = end == std::string::npos ? n : end + 1;
        } else if (c == '/') {
            const size_t after = read_name(markup, p + 2, name);
            const size_t end = tag_end(markup, after);
            // An end tag whose name does not start with a letter is skipped up to its '>' without
            // touching the model.
            if (!name.empty() && is_name_start(name[0])) tree.end_tag(name);
            // When the tag is unterminated, end is n and p becomes n+1, which ends the loop.
            p = end + 1;
        } else if (is_name_start(c)) {
            const size_t after = read_name(markup, p + 1, name);
            const size_t end = tag_end(markup, after);
            // Self-closing only when a '/' directly precedes a real '>'.
            const bool self_closing = end < n && end > after && markup[end - 1] == '/';
            tree.start_tag(name, markup.substr(after, end - after), self_closing);
            p = end + 1;
            // Everything after plaintext is text, so no later tag can change the depth.
            if (name == "plaintext") break;
            // std::min keeps the search start within the markup when the tag ran to the end.
            if (is_raw_text(name)) p = raw_text_end(markup, std::min(p, n), name);
        } else {
            // '<' followed by anything else is literal text.
            tree.text();
            ++p;
        }
    }
    return !tree.over();
}

bool tree_within_limits(const GumboNode* root, const markup_limits& limits) {
    if (!root) return true;
    // Depth first, with the path from the root as the stack: (node, index of the next child).
    std::vector<std::pair<const GumboNode*, unsigned int>> path{{root, 0}};
    // The root counts as one node and one level. Example: with depth 2, root and child pass, and a
    // grandchild makes the path 3 long and fails.
    size_t nodes = 1;
    while (!path.empty()) {
        auto& top = path.back();
        const GumboNode* node = top.first;
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            children = &node->v.element.children;
        } else if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        }
        // Only document, element and template nodes have children; other nodes leave the path at
        // once.
        if (!children || top.second >= children->length) {
            path.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children->data[top.second++]);
        if (++nodes > limits.nodes) return false;
        path.emplace_back(child, 0);
        if (path.size() > limits.depth) return false;
    }
    return true;
}

}  // namespace htmlayout
