// The engine's process-wide objects, all in this one file so that static initialisation builds
// them in this order and exit destroys them in the reverse one: the pool is destroyed first and
// drains its queue while the registry, the settings and the configuration that its tasks may
// read still exist.
#include <json/json.h>

#include "common/task_pool.h"
#include "engine/api/api_mana.h"
#include "engine/config.h"
#include "engine/settings.h"

api_mana api_registry;
api_map_type api_map;
settings_map_type settings_map;
Json::Value config;
task_pool_type task_pool(10);
