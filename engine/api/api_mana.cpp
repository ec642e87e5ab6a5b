/*
 * Looks up a request's module by name in api_map and forwards the call, answering an error text
 * for unknown names.
 */
#include "engine/api/api_mana.h"

std::string api_mana::call(const std::string& mod, const std::string& func, Json::Value& params) {
    const auto found = api_map.find(mod);
    if (found == api_map.end()) {
        return "err:command not find";
    }
    return found->second->call(mod, func, params);
}

void api_mana::register_api(const std::string& name, iapi* api) {
    api_map.insert(api_map_type::value_type(name, api));
}
