#include "engine/api/call_api.h"

#include "engine/api/api_mana.h"
#include "engine/json_text.h"

namespace {

// "mod" and "func" as text: a string gives its text, a number or boolean its
// JSON form; a member that is missing, null, an array or an object names
// nothing and reads as empty.
std::string name_member(const Json::Value& root, const char* key) {
    const Json::Value& member = member_of(root, key);
    return readable_as_text(member) ? member.asString() : std::string();
}

}  // namespace

std::string call_api(const std::string& query) {
    Json::Value root;
    Json::Reader reader;
    // The parse result is not looked at: members read before a syntax error are
    // used, so a request cut short after "mod" and "func" still reaches its
    // module. Nesting too deep for the reader ends the parse by an exception;
    // what was read until then stays, as for any other syntax error.
    try {
        reader.parse(query, root, true);
    } catch (const Json::Exception&) {
    }
    const std::string mod = name_member(root, "mod");
    const std::string funs = name_member(root, "func");
    if (mod.empty()) {
        return "unvalid params ,except mod";
    }
    if (funs.empty()) {
        return "unvalid params, except func";
    }
    return api_registry.call(mod, funs, root);
}
