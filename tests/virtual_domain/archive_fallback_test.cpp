// With no web folder under work_dir, local_static requests are answered from the archive the
// web setting names (the archive cache looks beside the running executable's folder).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <boost/filesystem/operations.hpp>

#include "engine/settings.h"
#include "tests/support/scratch_folder.h"
#include "tests/virtual_domain/served_response.h"
#include "tests/virtual_domain/zip_builder.h"

namespace fs = boost::filesystem;

namespace {

const std::string D = "http://quarnel.local/";

class ArchiveFallback : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs in different processes from writing the same archive,
        // which sits in a folder they share.
        web = "vd-archive-" + std::to_string(getpid());
        // The archive goes beside the executable's folder, not into work, because that is where
        // the cache looks; so TearDown must remove it itself.
        archive = executable_work_dir() / (web + ".zip");
        // The "../escape.txt" entry is stored under that exact name, and the last case shows it is
        // looked up as a plain name.
        write_zip(archive, {{"css/a.css", "p{color:red}"},
                            {"index.html", "<b>zipped</b>"},
                            {"empty.txt", ""},
                            {"../escape.txt", "stays inside the archive"}});
        settings_map["work_dir"] = work.path().string();
        settings_map["web"] = web;
        settings_map["domain"] = D;
    }
    void TearDown() override {
        // settings_map is shared by every test in the process, so leaving values behind would
        // change the next test's web folder and domain.
        settings_map.clear();
        boost::system::error_code ignored;
        fs::remove(archive, ignored);
    }

    served_response get(const std::string& url) { return serve_request(*handler, url); }

    scratch_folder work;  // holds no folder named web
    std::string web;
    fs::path archive;
    CefRefPtr<ClientHandler> handler = new ClientHandler(nullptr);
};

TEST_F(ArchiveFallback, EntriesAreServedByTheirPathInTheArchive) {
    const std::vector<static_case> cases = {
        {"entry in a folder", D + "local_static/css/a.css", true, "text/css", "p{color:red}"},
        {"query cut", D + "local_static/index.html?x=1", true, "*/*", "<b>zipped</b>"},
        {"html", D + "local_static/index.html", true, "text/html", "<b>zipped</b>"},
        {"empty entry", D + "local_static/empty.txt", true, "*/*", ""},
        {"missing entry", D + "local_static/css/b.css", false, "", ""},
        {"entry names are exact", D + "local_static/CSS/a.css", false, "", ""},
        {"a dotted name is just a name", D + "local_static/../escape.txt", true, "*/*",
         "stays inside the archive"},
    };
    expect_static_answers(cases, [this](const std::string& url) { return get(url); });
}

TEST_F(ArchiveFallback, AnExistingWebFolderHidesTheArchive) {
    work.write(web + "/index.html", "from the folder");
    EXPECT_EQ("from the folder", get(D + "local_static/index.html").body);
    // a.css exists only in the archive, so once the web folder exists the archive is not consulted
    // at all, even for entries the folder lacks.
    EXPECT_FALSE(get(D + "local_static/css/a.css").handled);
}

TEST_F(ArchiveFallback, NoArchiveNoHandler) {
    // With neither a folder nor an archive of this name under either place, local_static gets no
    // handler.
    settings_map["web"] = web + "-absent";
    EXPECT_FALSE(get(D + "local_static/index.html").handled);
}

}  // namespace
