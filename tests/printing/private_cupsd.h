// A CUPS scheduler of the test's own: its own folder and loopback port, one raw queue "test"
// made the default, every submitted document kept in its spool.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/printing/pdf_tools.h"

struct printed_job {
    int id;
    std::string title;
    std::string document;  // path of the first document as the scheduler keeps it
};

class private_cupsd {
public:
    private_cupsd();
    ~private_cupsd();
    private_cupsd(const private_cupsd&) = delete;
    private_cupsd& operator=(const private_cupsd&) = delete;

    // Empty when the scheduler is up with its default queue; what went wrong otherwise.
    const std::string& failure() const { return failure_; }
    // "127.0.0.1:<port>", for CUPS_SERVER.
    const std::string& server() const { return server_; }
    // Every job the queue has seen, oldest first.
    std::vector<printed_job> jobs() const;
    // Waits until the queue has seen count jobs in all, or half a minute has passed.
    std::vector<printed_job> wait_for_jobs(size_t count) const;
    // Makes this scheduler the one this process prints to, with home as HOME; message boxes go
    // to standard error, and nothing of the user's own CUPS set-up leaks in.
    void serve_this_process(const std::string& home) const;
    // Runs a CUPS command-line tool (cupsreject test, ...) against this server; true on success.
    bool admin(const std::string& command) const;

private:
    bool write_configuration();
    bool start();
    static bool run(const std::string& command);

    scratch_folder folder_;
    std::string server_;
    pid_t pid_ = -1;
    std::string failure_;
};

// A loopback port that nothing listens on at the moment of the call.
int free_loopback_port();
