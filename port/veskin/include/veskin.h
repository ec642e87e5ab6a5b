// The download library: fetches one URL into one local file, with progress.
//
// A C interface, as the library was a DLL; the calling-convention macro is empty on Linux.
// Texts are narrow: the URL goes out as given, the local path is the system's narrow (GBK) text
// and is converted for the file system here, as an A-function would.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VESKIN_CALL
// The library exports its three functions and nothing else.
#if defined(VESKIN_BUILDING)
#define VESKIN_API __attribute__((visibility("default")))
#else
#define VESKIN_API
#endif

// Results of httpDownFile. 0 is success; an HTTP error answer gives its status (400..599, or
// another status outside 2xx that ends the transfer); everything else is a libcurl code below 100.
#define VESKIN_OK 0
#define VESKIN_ERROR_UNSUPPORTED_PROTOCOL 1  // not http:// or https://, also after a redirect
#define VESKIN_ERROR_PARTIAL_FILE 18         // the server ended the body early
#define VESKIN_ERROR_WRITE 23                // the local file could not be written or put in place
#define VESKIN_ERROR_TIMEOUT 28              // no byte arrived within the idle limit
#define VESKIN_ERROR_BAD_ARGUMENT 43         // an unknown handle, or a null text

// Called while a download runs, each time the count of received bytes changes, and once more
// at the end of a successful download: the bytes received so far and the bytes expected (0
// while the size is not known). Its result is not used; the download cannot be cancelled.
typedef int32_t(VESKIN_CALL* http_progress_callback)(double received, double expected);

// A handle for httpDownFile. The three arguments are reserved and must be 0. Handles are small
// and never released; any number may be used at once from any threads. Returns 0 when the
// library cannot start (its network layer failed to initialise) or an argument is not 0.
VESKIN_API int32_t VESKIN_CALL httpCreateHandle(int32_t reserved1, int32_t reserved2,
                                                int32_t reserved3);

// Downloads url (http or https; redirects to http or https are followed) into local_path and
// returns when done. The body is streamed into a new temporary file beside local_path, which
// replaces local_path only when the whole body arrived; on failure nothing of that name is
// created or changed and the temporary file is gone. The folder must exist. progress may be
// null. idle_timeout_ms: the download fails with VESKIN_ERROR_TIMEOUT after this many
// milliseconds without a received byte (connecting included); 0 or less waits forever.
VESKIN_API int32_t VESKIN_CALL httpDownFile(int32_t handle, const char* url, const char* local_path,
                                            http_progress_callback progress,
                                            int32_t idle_timeout_ms);

// A text describing a non-zero result of httpDownFile; when the calling thread's last failed
// download ended with that result, the text carries its details. Valid until the same thread
// calls the library again.
VESKIN_API const char* VESKIN_CALL httpLastError(int32_t result);

#ifdef __cplusplus
}
#endif
