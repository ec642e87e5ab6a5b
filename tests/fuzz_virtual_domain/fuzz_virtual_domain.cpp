// Feeds arbitrary texts to url_decode and, as request URLs on both roads of the virtual domain,
// to ClientHandler::GetResourceHandler. No URL may end the process, and none may be answered
// with a file from outside the web folder: the folder beside it holds a marked secret, reachable
// by "..", by an absolute path and through a link inside the web folder that points out.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>

#include "common/text.h"
#include "engine/cef/client_handler.h"
#include "engine/settings.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/wrapper/cef_stream_resource_handler.h"

namespace fs = boost::filesystem;

namespace {

const char secret[] = "SECRET-OUTSIDE-THE-WEB-FOLDER";
const std::string D = "http://quarnel.local/";

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary).write(bytes.data(), bytes.size());
}

// The application's page, whose requests the virtual domain answers.
class page_frame : public CefFrame {
public:
    void LoadURL(const CefString&) override {}
    void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
    bool IsMain() override { return true; }
    CefString GetURL() override { return D + "local_static/index.html"; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
    IMPLEMENT_REFCOUNTING(page_frame);
};

// work_dir with web/ (files, a folder, links in and out) and the secret beside web/; the
// archive named "site" lies where the archive cache looks, beside the fuzzer's folder.
struct scene {
    scene() : work(fs::temp_directory_path() / fs::unique_path("fuzz-vd-%%%%-%%%%")) {
        write_file(work / "secret.txt", secret);
        write_file(work / "web/index.html", "<p>index</p>");
        write_file(work / "web/css/a.css", "p{}");
        write_file(work / "web/empty.txt", "");
        fs::create_symlink("../secret.txt", work / "web/out.txt");
        fs::create_symlink("..", work / "web/up");
        fs::create_symlink(work, work / "web/abs");
        const fs::path archive =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "site.zip";
        int error = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip != nullptr) {
            static const char entry[] = "archived";
            zip_file_add(zip, "css/a.css", zip_source_buffer(zip, entry, sizeof entry - 1, 0),
                         ZIP_FL_OVERWRITE);
            zip_close(zip);
        }
        settings_map["work_dir"] = work.string();
        settings_map["domain"] = D;
    }
    ~scene() {
        boost::system::error_code ignored;
        fs::remove_all(work, ignored);
    }
    fs::path work;
    CefRefPtr<ClientHandler> handler = new ClientHandler(nullptr);
    CefRefPtr<CefFrame> page = new page_frame();
};

std::string body_of(CefRefPtr<CefResourceHandler> handler) {
    std::string body;
    char chunk[4096];
    int got = 0;
    while (handler->ReadResponse(chunk, sizeof chunk, got)) body.append(chunk, got);
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static scene here;
    if (size == 0) return 0;
    // The first byte picks the web setting, the road and the method; the rest is the text.
    const uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Decoding never produces more bytes than it was given.
    if (url_decode(text).size() > text.size()) __builtin_trap();

    settings_map["web"] = (choice & 1) ? "site" : "web";
    static const std::string prefixes[] = {D + "local_static/", D + "local_api?", D, ""};
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(prefixes[(choice >> 1) & 3] + text);
    request->SetMethod((choice & 8) ? "OPTIONS" : "GET");
    // Asked for by the application's own page, so that local_api reaches the modules.
    request->SetInitiatorOrigin("http://quarnel.local");

    CefRefPtr<CefResourceHandler> served =
        here.handler->GetResourceHandler(nullptr, here.page, request);
    if (!served) return 0;
    auto* stream = dynamic_cast<CefStreamResourceHandler*>(served.get());
    if (stream == nullptr || stream->status_code() != 200 || stream->mime_type().empty()) {
        __builtin_trap();
    }
    if (body_of(served).find(secret) != std::string::npos) __builtin_trap();
    return 0;
}
