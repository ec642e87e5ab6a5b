/*
 * Runs a private CUPS scheduler for tests. The constructor picks a free loopback port and writes
 * cupsd.conf and cups-files.conf into a scratch folder. It then forks cupsd in the foreground,
 * waits until it accepts connections, and adds a raw queue "test" that writes to /dev/null and is
 * made the default. jobs() and wait_for_jobs() ask the server for its job list through libcups and
 * map each job to the document file kept in the spool. Set-up problems are recorded in failure_
 * rather than thrown, and each failure skips the steps after it; the destructor stops and reaps
 * the scheduler.
 */
#include "tests/printing/private_cupsd.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

// Binding to port 0 (left zero by the value-initialised address) lets the kernel choose a port,
// and getsockname reads back which one. The socket is closed before returning, so the port is only
// free at that moment. Returns -1 when the socket cannot be made or bound.
int free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

namespace {

// Readiness probe used by start(): a completed TCP connect to the loopback port means cupsd is
// listening.
bool accepts_connections(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

}  // namespace

private_cupsd::private_cupsd() {
    if (folder_.path().empty()) {
        failure_ = "no scratch folder";
        return;
    }
    // cupsd started as root drops to the User named in cups-files.conf (lp), so a non-root run
    // stops here with only failure_ set.
    if (geteuid() != 0) {
        failure_ = "cupsd needs root to drop to the lp user";
        return;
    }
    if (write_configuration() && start()) {
        const std::string env = "CUPS_SERVER=" + server_ + " ";
        if (!run(env + "lpadmin -p test -E -v file:///dev/null -m raw") ||
            !run(env + "lpadmin -d test")) {
            failure_ = "lpadmin failed";
        }
    }
}

private_cupsd::~private_cupsd() {
    // pid_ is positive only after a successful fork that start() did not already reap, so a
    // scheduler that died at start is neither signalled nor waited for twice.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

bool private_cupsd::write_configuration() {
    const int port = free_loopback_port();
    server_ = "127.0.0.1:" + std::to_string(port);
    const std::string root = folder_.path().string();
    // The scheduler drops to lp: the folder must be reachable and the spool writable by it.
    chmod(root.c_str(), 0755);
    struct passwd* lp = getpwnam("lp");
    struct group* lp_group = getgrnam("lp");
    if (!lp || !lp_group) {
        failure_ = "no lp user";
        return false;
    }
    // Each working folder is created and given to lp:lp. A chown failure stops set-up, because the
    // scheduler could not write its spool, cache, state or temporary files.
    for (const char* sub : {"spool", "cache", "state", "tmp"}) {
        const std::string path = root + "/" + sub;
        mkdir(path.c_str(), 0775);
        if (chown(path.c_str(), lp->pw_uid, lp_group->gr_gid) != 0) {
            failure_ = "cannot hand " + path + " to lp";
            return false;
        }
    }
    // Listening only on the chosen loopback address with no authentication lets lpadmin and job
    // queries run without credentials. PreserveJobFiles keeps each submitted document in the
    // spool, which jobs() reads; PreserveJobHistory keeps finished jobs listed.
    std::ofstream cupsd(root + "/cupsd.conf");
    cupsd << "Listen " << server_ << "\n"
          << "LogLevel warn\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
          << "Browsing Off\nWebInterface No\nDefaultAuthType None\n"
          << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          << "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
          << "  </Limit>\n</Policy>\n";
    // Every root, spool, cache, state, temp and log path points inside the scratch folder, so the
    // scheduler touches none of the system's own CUPS files.
    std::ofstream files(root + "/cups-files.conf");
    files << "FileDevice Yes\nUser lp\nGroup lp\nSystemGroup lpadmin\n"
          << "ServerRoot " << root << "\nRequestRoot " << root << "/spool\n"
          << "CacheDir " << root << "/cache\nStateDir " << root << "/state\n"
          << "TempDir " << root << "/tmp\nAccessLog " << root << "/access_log\n"
          << "ErrorLog " << root << "/error_log\nPageLog " << root << "/page_log\n";
    // good() reports whether any write so far failed; the streams close, and flush, when they go
    // out of scope on return.
    return cupsd.good() && files.good();
}

bool private_cupsd::start() {
    const std::string root = folder_.path().string();
    const std::string conf = root + "/cupsd.conf";
    const std::string files = root + "/cups-files.conf";
    // -f keeps cupsd in the foreground, so pid_ is the scheduler itself and the destructor's
    // SIGTERM reaches it. _exit(127) ends a child whose exec failed without running the parent's
    // exit handlers.
    pid_ = fork();
    if (pid_ == 0) {
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) {
        failure_ = "fork failed";
        return false;
    }
    const int port = std::atoi(server_.c_str() + server_.find(':') + 1);
    // Up to 100 probes 100 ms apart, about ten seconds. A WNOHANG wait that reaps the child means
    // cupsd quit during start-up; pid_ is cleared so the destructor leaves it alone.
    for (int i = 0; i < 100; ++i) {
        if (accepts_connections(port)) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            failure_ = "cupsd ended at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    failure_ = "cupsd did not listen";
    return false;
}

bool private_cupsd::run(const std::string& command) {
    // Output is discarded. std::system returns the shell's wait status, which is 0 only when the
    // command exits 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool private_cupsd::admin(const std::string& command) const {
    return run("CUPS_SERVER=" + server_ + " " + command);
}

std::vector<printed_job> private_cupsd::jobs() const {
    std::vector<printed_job> result;
    // Connects straight to this server rather than through CUPS_SERVER, so it works before
    // serve_this_process() is called. A failed connection yields an empty list.
    http_t* http = httpConnect2("127.0.0.1", std::atoi(server_.c_str() + server_.find(':') + 1),
                                nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http) return result;
    cups_job_t* jobs = nullptr;
    // CUPS_WHICHJOBS_ALL includes completed jobs, which stay listed because PreserveJobHistory is
    // on.
    int count = cupsGetJobs2(http, &jobs, "test", 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        char name[32];
        // The scheduler names a job's first document d<id, five digits>-001 in its spool: job 7
        // gives /spool/d00007-001.
        std::snprintf(name, sizeof(name), "/spool/d%05d-001", jobs[i].id);
        result.push_back(
            {jobs[i].id, jobs[i].title ? jobs[i].title : "", folder_.path().string() + name});
    }
    cupsFreeJobs(count, jobs);
    httpClose(http);
    // Sorting by id gives submission order whatever order the server answered in.
    std::sort(result.begin(), result.end(),
              [](const printed_job& a, const printed_job& b) { return a.id < b.id; });
    return result;
}

std::vector<printed_job> private_cupsd::wait_for_jobs(size_t count) const {
    std::vector<printed_job> found = jobs();
    // Polls up to 300 times at 100 ms, about thirty seconds. The last list is returned even if it
    // holds fewer than count jobs, so callers must check its size.
    for (int i = 0; i < 300 && found.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        found = jobs();
    }
    return found;
}

void private_cupsd::serve_this_process(const std::string& home) const {
    // Changes this process's environment, which children inherit. PRINTER and LPDEST are cleared
    // because CUPS prefers them over the server's default queue. HOME is replaced so the user's
    // own per-user CUPS options are not read.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    setenv("CUPS_SERVER", server_.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
}
