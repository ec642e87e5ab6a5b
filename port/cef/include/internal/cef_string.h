// CefString: text crossing the CEF boundary. It holds UTF-8, which is what both the engine and
// Chromium's DevTools protocol speak.
#pragma once

#include <ostream>
#include <string>

class CefString {
public:
    CefString() {}
    CefString(const char* s) : s_(s ? s : "") {}
    CefString(const std::string& s) : s_(s) {}
    CefString(std::string&& s) : s_(std::move(s)) {}

    const std::string& ToString() const { return s_; }
    operator std::string() const { return s_; }
    const char* c_str() const { return s_.c_str(); }
    size_t length() const { return s_.size(); }
    bool empty() const { return s_.empty(); }
    void clear() { s_.clear(); }

    bool operator==(const CefString& o) const { return s_ == o.s_; }
    bool operator!=(const CefString& o) const { return s_ != o.s_; }
    bool operator<(const CefString& o) const { return s_ < o.s_; }

private:
    std::string s_;
};

inline std::ostream& operator<<(std::ostream& os, const CefString& s) { return os << s.ToString(); }
