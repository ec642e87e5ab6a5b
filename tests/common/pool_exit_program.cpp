// A program built like the engine: a process-wide pool, Tasks queued, main returns at once.
// With a file name it queues three slow Tasks that append to the file; without one it queues
// nothing and must end at once.
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include <pal/process.h>

#include "common/task_pool.h"

namespace {
// Made before the pool, so it outlives the Tasks that the pool's destruction waits for.
std::mutex file_lock;
}  // namespace

task_pool_type task_pool(10);

namespace {

void mark(const std::string& file, const std::string& text) {
    std::lock_guard<std::mutex> lock(file_lock);
    std::ofstream(file, std::ios::app) << text << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 0;
    std::string file = argv[1];
    mark(file, "begin");
    for (int i = 0; i < 3; ++i) {
        task_pool.add_task([file, i] {
            Sleep(300 * (i + 1));
            mark(file, "done " + std::to_string(i));
        });
    }
    return 0;
}
