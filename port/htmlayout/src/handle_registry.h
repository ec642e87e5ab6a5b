// The handles given out by the engine, checked on every call so that a stale or foreign handle
// is refused instead of followed.
#pragma once

#include <memory>

#include "htmlayout.h"

namespace htmlayout {

class print_instance;
struct element_ref;

HPRINT adopt_instance(std::unique_ptr<print_instance> instance);
print_instance* find_instance(HPRINT handle);
std::unique_ptr<print_instance> release_instance(HPRINT handle);

void register_element(element_ref* ref);
void unregister_element(element_ref* ref);
element_ref* find_element(HELEMENT handle);

}  // namespace htmlayout
