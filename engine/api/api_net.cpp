#include "engine/api/api_net.h"

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>

#include "common/task_pool.h"
#include "common/text.h"
#include "engine/api/download_task.h"
#include "engine/api/reply_text.h"
#include "engine/json_text.h"

HWND hwnd_net = nullptr;

namespace {

// "当前己有下载任务" (a download is already under way) in GBK, the engine's narrow text.
const char busy_status_gbk[] = "\xb5\xb1\xc7\xb0\xbc\xba\xd3\xd0\xcf\xc2\xd4\xd8\xc8\xce\xce\xf1";

}  // namespace

std::string api_net::call(const std::string& mod, const std::string& func, Json::Value& params) {
    if (func == "down") return down(mod, func, params);
    return status_text("func not match");
}

void api_net::set_window(HWND window) { hwnd_net = window; }

std::string api_net::down(const std::string&, const std::string&, Json::Value& params) {
    const Json::Value& link = member_of(params, "link");
    const Json::Value& save_to = member_of(params, "save_to");
    if (!readable_as_text(link)) return status_line("link is not text");
    if (!readable_as_text(save_to)) return status_line("save_to is not text");
    const std::string file_link = link.asString();
    const std::string folder = save_to.asString();
    // Refused before the gate: a request that could never download must not hold it.
    down_target target;
    const std::string problem = plan_down_target(file_link, folder, target);
    if (!problem.empty()) return status_line(problem);

    // Only the IO thread gets here, one request at a time, so the lazy creation needs no lock.
    if (down_event == nullptr) down_event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    if (down_event != nullptr && WaitForSingleObject(down_event, 0) == WAIT_OBJECT_0) {
        task_pool.add_task(boost::bind(&download_task, file_link, folder));
        return status_line("success");
    }
    return status_line(gbk_to_utf8(busy_status_gbk));
}
