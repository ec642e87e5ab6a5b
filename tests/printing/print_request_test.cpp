// The page's "print" request through the "win32" module: answered at once, printed later by a
// pool worker, on a private CUPS server.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/api_sdk.h"
#include "tests/printing/pdf_tools.h"
#include "tests/printing/private_cupsd.h"

namespace {

TEST(print_request, answers_at_once_and_prints_each_request_as_its_own_job) {
    private_cupsd cupsd;
    ASSERT_EQ(cupsd.failure(), "");
    scratch_folder home;
    cupsd.serve_this_process(home.path().string());

    api_sdk sdk;
    // Markup nested 100,000 deep is refused by its worker, and the other requests still print.
    std::string nested;
    for (int i = 0; i < 100000; ++i) nested += "<div>";
    for (const std::string& src :
         {nested + "deep", std::string("<p>kilo</p>"), std::string("<p>lima</p>")}) {
        Json::Value request;
        request["mod"] = "win32";
        request["func"] = "print";
        request["src"] = src;
        EXPECT_EQ(sdk.call("win32", "print", request), "{\"status\":\"success\"}");
    }
    const std::vector<printed_job> jobs = cupsd.wait_for_jobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    std::string texts;
    for (const printed_job& job : jobs) texts += pdf_text(job.document);
    EXPECT_NE(texts.find("kilo"), std::string::npos) << texts;
    EXPECT_NE(texts.find("lima"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("deep"), std::string::npos) << texts;
}

}  // namespace
