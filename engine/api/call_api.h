// The local_api entry: the virtual domain hands it the request text of one local_api URL and
// serves what it returns. Runs on CEF's IO thread, one request at a time; it reads the module
// registry, which is complete before the first browser exists.
#pragma once

#include <string>

// The reply to one request text: the envelope's own reply when "mod" or "func" names nothing,
// else the reply of the module that "mod" names.
std::string call_api(const std::string& query);
