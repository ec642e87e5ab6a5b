// The module registry: hands a local_api request to the module named by its "mod".
#pragma once

#include <map>
#include <string>

#include "engine/api/iapi.h"

// Module name (compared byte by byte) to module. The map does not own the modules: they live
// until the process ends.
typedef std::map<std::string, iapi*> api_map_type;

class api_mana : public iapi {
public:
    std::string call(const std::string& mod, const std::string& func, Json::Value& params) override;
    ~api_mana() override {}
    // The first module registered under a name stays; a later one is neither stored nor freed.
    virtual void register_api(const std::string& name, iapi* api);
};

// Both are defined with the engine's other process-wide objects (process_objects.cpp). They are
// filled on the UI thread before the first request and only read afterwards, without a lock.
extern api_mana api_registry;
extern api_map_type api_map;
