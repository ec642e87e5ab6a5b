// httpDownFile: one URL into one local file, streamed through a temporary file.
#include <curl/curl.h>
#include <strings.h>

#include <chrono>
#include <memory>
#include <string>

#include "pal/path.h"
#include "port/veskin/src/handle.h"
#include "port/veskin/src/last_error.h"
#include "port/veskin/src/temp_file.h"
#include "veskin.h"

namespace veskin {

namespace {

typedef std::chrono::steady_clock clock_type;

struct curl_closer {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
// The easy handle is freed on every return from run_transfer, including the early failure paths.
typedef std::unique_ptr<CURL, curl_closer> curl_ptr;

// What the transfer's callbacks share while curl_easy_perform runs.
struct transfer {
    temp_file file;
    std::string write_error;
    http_progress_callback progress = nullptr;
    int64_t idle_limit_ms = 0;
    // The idle clock starts when the transfer object is built, so the limit covers connecting.
    // Header and body bytes both move it forward.
    clock_type::time_point last_byte = clock_type::now();
    // Lets run_transfer tell the idle-limit abort apart from other failures, since curl reports
    // both as codes.
    bool idle_expired = false;
    // Both start at -1, so the first report is passed on even when it is 0 of 0.
    curl_off_t reported_received = -1;
    curl_off_t reported_expected = -1;
    curl_off_t received = 0;
    curl_off_t expected = 0;

    // Forwards a report to the callback only when either count differs from the last one
    // forwarded. For example, curl calling three times with 500 of 1000 while nothing arrives
    // gives one callback.
    void report(curl_off_t now_received, curl_off_t now_expected) {
        if (progress == nullptr) return;
        if (now_received == reported_received && now_expected == reported_expected) return;
        reported_received = now_received;
        reported_expected = now_expected;
        progress(static_cast<double>(now_received), static_cast<double>(now_expected));
    }
};

// A text shorter than the prefix differs at its terminator, so the result is false without reading
// past it.
bool has_prefix_nocase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Header bytes are not stored but count as received for the idle limit. Returning the full size
// lets curl go on.
size_t on_header(char*, size_t size, size_t count, void* user) {
    static_cast<transfer*>(user)->last_byte = clock_type::now();
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    transfer& t = *static_cast<transfer*>(user);
    t.last_byte = clock_type::now();
    const size_t bytes = size * count;
    // A short count makes curl stop with CURLE_WRITE_ERROR.
    return t.file.write(data, bytes, t.write_error) ? bytes : 0;
}

// A non-zero result aborts curl_easy_perform. run_transfer recognises that abort through
// idle_expired, not through the returned code.
int on_transfer_info(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t,
                     curl_off_t) {
    transfer& t = *static_cast<transfer*>(user);
    t.received = download_now;
    t.expected = download_total;
    t.report(download_now, download_total);
    // curl calls this at least once a second also while nothing arrives, which is what lets an
    // idle limit fire on a server that has gone quiet.
    if (t.idle_limit_ms > 0) {
        const auto quiet =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t.last_byte);
        // For example, with a limit of 5000 and the last byte 5200 ms ago, quiet is 5200, which is
        // at least 5000, so the transfer stops.
        if (quiet.count() >= t.idle_limit_ms) {
            t.idle_expired = true;
            return 1;
        }
    }
    return 0;
}

int32_t run_transfer(const char* url, transfer& t) {
    // Starts empty, so a failure that curl leaves undescribed is recorded with empty details. It
    // lives until run_transfer returns, past every use curl makes of it.
    char details[CURL_ERROR_SIZE] = "";
    curl_ptr curl(curl_easy_init());
    if (!curl) return remember_failure(CURLE_FAILED_INIT, "cannot start a transfer");
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url);
    // Restricting redirects as well means a redirect to another scheme ends the download with code
    // 1.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // An eleventh redirect makes curl fail, and its own code becomes the result.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Error answers stop before their body reaches the file; their status is the result.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Downloads run on worker threads: no signals for name look-ups.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, details);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 64L * 1024L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // Without this, curl never calls on_transfer_info, which would leave both progress reports and
    // the idle limit dead.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_transfer_info);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Connecting gets the same limit. Its expiry comes back as CURLE_OPERATION_TIMEDOUT, which
    // maps to VESKIN_ERROR_TIMEOUT below.
    if (t.idle_limit_ms > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, t.idle_limit_ms);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    // status stays 0 when no answer arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

    // Tested first, because the idle abort reaches here as a callback-abort code that would
    // otherwise be returned as is.
    if (t.idle_expired) {
        return remember_failure(VESKIN_ERROR_TIMEOUT,
                                "nothing received for " + std::to_string(t.idle_limit_ms) + " ms");
    }
    if (code == CURLE_OPERATION_TIMEDOUT) return remember_failure(VESKIN_ERROR_TIMEOUT, details);
    // For example, a 404 answer returns 404, with curl's text as the details.
    if (code == CURLE_HTTP_RETURNED_ERROR && status >= 400) {
        return remember_failure(static_cast<int32_t>(status), details);
    }
    // A write error without a message from the temporary file falls through and returns curl's own
    // code 23.
    if (code == CURLE_WRITE_ERROR && !t.write_error.empty()) {
        return remember_failure(VESKIN_ERROR_WRITE, t.write_error);
    }
    if (code != CURLE_OK) return remember_failure(static_cast<int32_t>(code), details);
    // A redirect that could not be followed (no Location) or another non-2xx final answer did
    // not deliver the file.
    if (status < 200 || status > 299) {
        // For example, a 302 with no Location completes with CURLE_OK and returns 302. The
        // uncommitted temporary file is removed when t is destroyed.
        return remember_failure(static_cast<int32_t>(status), "the answer carried no file");
    }
    std::string error;
    if (!t.file.commit(error)) return remember_failure(VESKIN_ERROR_WRITE, error);
    // The last transfer-info call may have come before the last bytes were counted.
    curl_off_t size = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &size);
    // A negative or unknown expected size is reported as 0.
    t.report(size, t.expected > 0 ? t.expected : 0);
    return VESKIN_OK;
}

}  // namespace

}  // namespace veskin

// The handle, the texts, the scheme and libcurl's start are each checked before any file is
// created, and every refusal is recorded for httpLastError. The temporary file is made before
// connecting, so an unwritable folder fails without network traffic. t owns that file, and any
// path that does not commit removes it when t goes.
extern "C" int32_t VESKIN_CALL httpDownFile(int32_t handle, const char* url, const char* local_path,
                                            http_progress_callback progress,
                                            int32_t idle_timeout_ms) {
    using namespace veskin;
    if (!handle_issued(handle)) {
        return remember_failure(VESKIN_ERROR_BAD_ARGUMENT, "not a handle of httpCreateHandle");
    }
    if (url == nullptr || local_path == nullptr || *local_path == '\0') {
        return remember_failure(VESKIN_ERROR_BAD_ARGUMENT, "no URL or no local path");
    }
    if (!has_prefix_nocase(url, "http://") && !has_prefix_nocase(url, "https://")) {
        return remember_failure(VESKIN_ERROR_UNSUPPORTED_PROTOCOL,
                                "only http:// and https:// URLs are downloaded");
    }
    if (!network_ready()) return remember_failure(CURLE_FAILED_INIT, "libcurl did not start");

    transfer t;
    t.progress = progress;
    // Zero or a negative value both become 0, which means no idle limit and no connect timeout.
    t.idle_limit_ms = idle_timeout_ms > 0 ? idle_timeout_ms : 0;
    const std::string target = narrow_path(local_path).string();
    std::string error;
    if (!t.file.create(target, error)) return remember_failure(VESKIN_ERROR_WRITE, error);
    return run_transfer(url, t);
}
