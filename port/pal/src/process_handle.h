// A handle to a process: a pidfd, so that the handle keeps naming the same process even when its
// id is reused.
#pragma once

#include <sys/types.h>

#include "port/pal/src/handle_table.h"
#include "port/pal/src/unique_fd.h"

namespace pal {

class process_handle : public handle_object {
public:
    process_handle(pid_t pid, unique_fd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
    DWORD wait(DWORD milliseconds) override;
    pid_t pid() const { return pid_; }
    int pidfd() const { return pidfd_.get(); }

private:
    pid_t pid_;
    unique_fd pidfd_;
};

// Stands for the started program's first thread, which Linux does not hand out.
class thread_placeholder : public handle_object {};

}  // namespace pal
