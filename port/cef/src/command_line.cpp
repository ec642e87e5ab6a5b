/*
 * Builds a CefCommandLine that holds only switches, each kept as "--name" or "--name=value" in the
 * order first added. A later add of a name already present, with or without a value, is dropped,
 * so the first value wins.
 */
#include <algorithm>

#include "include/cef_command_line.h"

namespace {

class CommandLine : public CefCommandLine {
public:
    void AppendSwitch(const CefString& name) override { Add(name.ToString(), ""); }
    void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
        Add(name.ToString(), "=" + value.ToString());
    }
    bool HasSwitch(const CefString& name) override { return Find(name.ToString()) != args_.end(); }
    std::vector<std::string> GetArgv() override { return args_; }

private:
    std::vector<std::string>::iterator Find(const std::string& name) {
        const std::string bare = "--" + name;
        return std::find_if(args_.begin(), args_.end(), [&](const std::string& a) {
            // Matches the bare switch or the switch followed by '=': with name "lang", "--lang=en"
            // matches but "--language" does not.
            return a == bare || a.compare(0, bare.size() + 1, bare + "=") == 0;
        });
    }
    void Add(const std::string& name, const std::string& value) {
        if (name.empty() || HasSwitch(name)) return;
        args_.push_back("--" + name + value);
    }

    std::vector<std::string> args_;

    IMPLEMENT_REFCOUNTING(CommandLine);
};

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CommandLine(); }
