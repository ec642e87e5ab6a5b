// Answers one local_api request the way the engine does, from wherever it is copied to: the
// "win32" functions find work_dir from the running executable, so tests copy this program into
// an install tree of their own.
//   call_api_probe [key=value ...] request
// Each key=value (UTF-8) becomes a setting; the reply goes to standard output as it is.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "engine/api/call_api.h"
#include "engine/api/create_apis.h"
#include "engine/settings.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [key=value ...] request\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        const char* equals = std::strchr(argv[i], '=');
        if (!equals) {
            return 2;
        }
        settings_map[std::string(argv[i], static_cast<size_t>(equals - argv[i]))] =
            utf8_to_gbk(equals + 1);
    }
    create_apis();
    const std::string reply = call_api(argv[argc - 1]);
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    return 0;
}
