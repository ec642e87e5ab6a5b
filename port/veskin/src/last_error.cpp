/*
 * Keeps the calling thread's last failure and turns a result code into text. remember_failure
 * stores the code and details, and httpLastError builds its description in a per-thread buffer.
 * The details are appended only when the asked result equals the stored one.
 */
#include "port/veskin/src/last_error.h"

#include <curl/curl.h>

#include "veskin.h"

namespace veskin {

namespace {

struct failure {
    int32_t result = VESKIN_OK;
    std::string details;
};

// Per thread, as GetLastError is: downloads on other workers do not overwrite it.
thread_local failure last_failure;
thread_local std::string answer;

// Codes from 100 to 999 read as HTTP statuses, so a libcurl code, which stays below 100, is never
// taken for one.
bool is_http_status(int32_t result) { return result >= 100 && result <= 999; }

}  // namespace

int32_t remember_failure(int32_t result, const std::string& details) {
    last_failure.result = result;
    last_failure.details = details;
    return result;
}

}  // namespace veskin

extern "C" const char* VESKIN_CALL httpLastError(int32_t result) {
    using namespace veskin;
    if (result == VESKIN_OK) {
        answer = "no error";
    } else if (is_http_status(result)) {
        answer = "the server answered with HTTP status " + std::to_string(result);
    } else if (result > 0 && result < CURL_LAST) {
        answer = curl_easy_strerror(static_cast<CURLcode>(result));
    } else {
        answer = "unknown error " + std::to_string(result);
    }
    // Details from a different failure are left out. For example, asking about 404 after a timeout
    // gives only the status text.
    if (result == last_failure.result && !last_failure.details.empty()) {
        answer += ": " + last_failure.details;
    }
    return answer.c_str();
}
