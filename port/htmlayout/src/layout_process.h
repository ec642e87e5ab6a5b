// The engine's side of a document's layout process: the program htmlayout_layout, beside this
// library, started for one document and ended with it. The engine sends it requests and
// answers the questions it asks on the way (a resource the document refers to, where a page
// may be cut); whatever happens inside it, the engine only ever sees an answer or its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>

#include "port/htmlayout/src/layout_wire.h"

namespace htmlayout {

class layout_process {
public:
    // Starts the layout process for markup of this many bytes; null when it cannot be started.
    static std::unique_ptr<layout_process> start(size_t markup_bytes);
    // The process pid, talked to on fd; start() makes these.
    layout_process(pid_t pid, int fd, long wall_seconds)
        : pid_(pid), fd_(fd), wall_seconds_(wall_seconds) {}
    ~layout_process();
    layout_process(const layout_process&) = delete;
    layout_process& operator=(const layout_process&) = delete;

    // Answers one question of the process, read from question: the reply to send, false to give
    // up on it.
    using question_handler =
        std::function<bool(message_kind kind, wire_reader& question, message& reply)>;
    // Reads the answer as it arrives; false when it is not what was asked for.
    using answer_reader = std::function<bool(message_kind kind, wire_reader& answer)>;
    // Sends request and reads the answer, passing the process's questions on the way to ask.
    // False when the process broke off, ended, took longer than its time or answered amiss; it
    // is no use after that.
    bool exchange(const message& request, const question_handler& ask, const answer_reader& read);

private:
    void end();

    pid_t pid_;
    int fd_;
    long wall_seconds_;
    bool broken_ = false;
};

}  // namespace htmlayout
