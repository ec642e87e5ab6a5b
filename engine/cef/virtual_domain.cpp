// The virtual domain: the engine answers two kinds of URL under the `domain` setting itself,
// "local_api" (the native modules) and "local_static/" (the web application's files); every
// other request is left to the browser's own loading. Runs on CEF's IO thread.
#include "engine/cef/virtual_domain.h"

#include <harlox.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "common/ascii_case.h"
#include "common/debug_print.h"
#include "common/path_inside.h"
#include "common/text.h"
#include "engine/api/call_api.h"
#include "engine/cef/api_sender.h"
#include "engine/cef/client_handler.h"
#include "engine/settings.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "pal/path.h"

namespace fs = boost::filesystem;

namespace {

const char api_mime_type[] = "application/json;charset=UTF-8";
const char whitespace[] = " \t\n\v\f\r";

// The body is held whole in memory; the file position it is measured with was a signed 32-bit
// number, so nothing of 2 GiB or more is served.
constexpr int64_t largest_body = INT32_MAX;

// Removes every occurrence of part (ASCII letter case ignored), left to right, without overlap.
std::string ascii_ierase_all(const std::string& text, const std::string& part) {
    if (part.empty()) return text;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        if (ascii_equal_at(text, at, part)) {
            at += part.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(whitespace);
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(whitespace);
    return text.substr(first, last - first + 1);
}

// The extension of a URL's last element; the query is deliberately not cut off first, so
// "a.png?v=2" has the extension ".png?v=2".
std::string url_extension(const std::string& url) {
    const size_t slash = url.find_last_of("/\\");
    const std::string element = slash == std::string::npos ? url : url.substr(slash + 1);
    if (element.empty() || element == "." || element == "..") return std::string();
    const size_t dot = element.rfind('.');
    return dot == std::string::npos ? std::string() : element.substr(dot);
}

// An empty body still gets its 200 response: the page sees an empty answer rather than a
// network error for a virtual host that does not resolve. A stream that cannot be made means
// no handler at all, never a handler without a stream.
CefRefPtr<CefResourceHandler> serve(const char* body, size_t size, const std::string& mime_type,
                                    CefResponse::HeaderMap headers) {
    static char nothing = 0;
    void* data = size == 0 ? &nothing : const_cast<char*>(body);
    CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForData(data, size);
    if (!stream) return nullptr;
    return new CefStreamResourceHandler(200, "ok", mime_type, std::move(headers), stream);
}

// The usual request names a file by plain names below the web folder, none of them a link: it
// cannot leave the folder, and nothing needs resolving. Anything else (a "..", a link, a part
// that is missing or cannot be read) answers false and is resolved in full.
bool plainly_inside(const fs::path& path_web, const fs::path& relative) {
    fs::path at = path_web;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name == "/" || name == ".") continue;  // a root or an empty part adds nothing
        if (name == "..") return false;
        at /= part;
        boost::system::error_code error;
        const fs::file_type type = fs::symlink_status(at, error).type();
        if (error || type == fs::symlink_file || type == fs::file_not_found ||
            type == fs::status_error) {
            return false;
        }
    }
    return true;
}

struct file_closer {
    void operator()(FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<FILE, file_closer> unique_file;

// Bodies are read into a buffer that the IO thread keeps for its next request: the stream makes
// its own copy of a small one anyway, and fresh pages (and zeroing them) for every request would
// cost more than the read itself. A buffer grown past this size is given back after the request.
constexpr size_t kept_buffer_limit = 8u << 20;

// Reads the whole of a regular file into bufs, which may stay longer than the file; returns
// the body's length. Anything else under the web folder (a folder, a device, a file too large
// to hold) gives an empty body, as a path that exists but cannot be opened does. A short read
// serves the bytes that arrived.
size_t read_whole_file(const fs::path& path, const std::string& url_link, std::vector<char>& bufs) {
    boost::system::error_code error;
    if (!fs::is_regular_file(path, error)) return 0;
    unique_file file(std::fopen(path.c_str(), "rb"));
    if (!file) return 0;
    static const std::string label = utf8_to_gbk("网址:");
    OutputDebugStringA((label + url_link + "\r\n").c_str());
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
    const long length = std::ftell(file.get());
    if (length <= 0 || length > largest_body) return 0;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return 0;
    if (bufs.size() < static_cast<size_t>(length)) bufs.resize(static_cast<size_t>(length));
    return std::fread(bufs.data(), 1, static_cast<size_t>(length), file.get());
}

// A large file's buffer, handed to its stream as it is: a copy would hold the file twice at
// once, and these may be hundreds of megabytes.
class owned_body : public CefReadHandler {
public:
    owned_body(std::vector<char>&& bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}

    size_t Read(void* ptr, size_t size, size_t n) override {
        if (size == 0 || ptr == nullptr) return 0;
        const size_t items = std::min(n, (size_ - offset_) / size);
        std::memcpy(ptr, bytes_.data() + offset_, items * size);
        offset_ += items * size;
        return items;
    }
    int Seek(int64_t offset, int whence) override {
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(offset_)
                             : whence == SEEK_END ? static_cast<int64_t>(size_)
                                                  : -1;
        if (base < 0 || base + offset < 0 || base + offset > static_cast<int64_t>(size_)) return -1;
        offset_ = static_cast<size_t>(base + offset);
        return 0;
    }
    int64_t Tell() override { return static_cast<int64_t>(offset_); }
    int Eof() override { return offset_ >= size_ ? 1 : 0; }
    bool MayBlock() override { return false; }

private:
    const std::vector<char> bytes_;
    const size_t size_;
    size_t offset_ = 0;

    IMPLEMENT_REFCOUNTING(owned_body);
};

CefRefPtr<CefResourceHandler> serve_file(const fs::path& path, const std::string& url_link,
                                         const std::string& miniType) {
    thread_local std::vector<char> bufs;
    const size_t length = read_whole_file(path, url_link, bufs);
    if (length > kept_buffer_limit) {
        CefRefPtr<CefStreamReader> stream =
            CefStreamReader::CreateForHandler(new owned_body(std::move(bufs), length));
        std::vector<char>().swap(bufs);
        return new CefStreamResourceHandler(200, "ok", miniType, CefResponse::HeaderMap(), stream);
    }
    CefRefPtr<CefResourceHandler> handler =
        serve(bufs.data(), length, miniType, CefResponse::HeaderMap());
    if (bufs.size() > kept_buffer_limit) std::vector<char>().swap(bufs);
    return handler;
}

CefRefPtr<CefResourceHandler> serve_api(const std::string& url_link, CefRequest& request) {
    const std::string decoded = trimmed(url_decode(url_link));
    std::string result;
    if (request.GetMethod().ToString() == "OPTIONS") {
        result = "success";
    } else {
        const size_t question = decoded.find('?');
        const std::string query =
            question == std::string::npos ? std::string() : decoded.substr(question + 1);
        result = call_api(query);
    }
    CefResponse::HeaderMap hm;
    hm.insert(
        std::make_pair(CefString("Content-Length"), CefString(std::to_string(result.size()))));
    return serve(result.data(), result.size(), api_mime_type, std::move(hm));
}

CefRefPtr<CefResourceHandler> serve_static(const std::string& url_link, const std::string& domain,
                                           const std::string& miniType) {
    const std::string bak_link =
        ascii_ierase_all(url_link.substr(0, url_link.find('?')), domain + "local_static/");
    const std::string web = setting("web");
    const fs::path path_web = narrow_path(setting("work_dir")) / narrow_path(web);

    boost::system::error_code error;
    if (fs::exists(path_web, error)) {
        const fs::path relative = narrow_path(bak_link);
        const fs::path path_res = path_web / relative;
        if (plainly_inside(path_web, relative)) return serve_file(path_res, url_link, miniType);
        // The page names the file; whatever it writes ("..", an absolute part, a link inside
        // the folder that points elsewhere) the file must lie inside the web folder. Resolving
        // the path also tells whether it exists: a missing one, or one whose state cannot be
        // read, gets no handler.
        const fs::path real_res = fs::canonical(path_res, error);
        if (error) return nullptr;
        const fs::path real_web = fs::canonical(path_web, error);
        if (error || !path_inside(real_web, real_res)) return nullptr;
        return serve_file(real_res, url_link, miniType);
    }

    const zip_cache_record* caches = zipGetCache(web.c_str(), bak_link.c_str());
    if (caches == nullptr) return nullptr;
    // The stream copies the entry's bytes; the record stays the library's.
    const size_t size = caches->data != nullptr ? caches->size : 0;
    return serve(caches->data, size, miniType, CefResponse::HeaderMap());
}

}  // namespace

std::string mime_type_for(const std::string& extension) {
    static const char* const table[][2] = {
        {".png", "image/png"},
        {".css", "text/css"},
        {".html", "text/html"},
        {".htm", "text/html"},
    };
    for (const auto& row : table) {
        if (ascii_iequals(extension, row[0])) return row[1];
    }
    return "*/*";
}

CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(CefRefPtr<CefBrowser> /*browser*/,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
    const std::string url_link = request->GetURL().ToString();
    const std::string miniType = mime_type_for(url_extension(url_link));
    const std::string domain = setting("domain");

    if (ascii_equal_at(url_link, 0, domain + "local_api")) {
        // The native modules answer the application only; anyone else finds no such address.
        const std::string initiator = request->GetInitiatorOrigin().ToString();
        if (!api_sender_allowed(initiator, request->IsRedirect())) {
            const std::string frame_url = frame ? frame->GetURL().ToString() : std::string();
            const std::string why =
                api_refusal(frame_url, initiator, request->GetResourceType() != RT_SUB_RESOURCE,
                            request->IsRedirect());
            debug_print("local_api refused: %s\n", utf8_to_gbk(why).c_str());
            return nullptr;
        }
        return serve_api(url_link, *request);
    }
    if (url_link.find(domain + "local_static") != std::string::npos) {
        return serve_static(url_link, domain, miniType);
    }
    return nullptr;
}
