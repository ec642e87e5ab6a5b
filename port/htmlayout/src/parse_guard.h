// The HTML parse that litehtml makes for a document, under the engine's own rules: no record of
// parse errors, and a tree over the document limits refused.
//
// litehtml parses with gumbo_parse, that is with gumbo's default options. Those keep, for every
// parse error, a copy of the whole stack of open elements: markup with many errors deep inside
// costs errors x depth in memory before litehtml sees a single element. This library defines
// gumbo_parse itself; the dynamic linker looks it up here before in libgumbo, so litehtml's
// parse comes through the guard.
#pragma once

namespace htmlayout {

// Watches the parses made on this thread while it lives.
class parse_guard {
public:
    parse_guard();
    ~parse_guard();
    parse_guard(const parse_guard&) = delete;
    parse_guard& operator=(const parse_guard&) = delete;

    // A parse on this thread built a tree over the document limits; litehtml was handed an
    // empty document instead.
    bool refused() const { return refused_; }
    void refuse() { refused_ = true; }

private:
    parse_guard* outer_;
    bool refused_ = false;
};

}  // namespace htmlayout
