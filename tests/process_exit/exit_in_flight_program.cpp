// The engine's exit with work in flight, without a browser: the engine's own process objects and
// modules, a main window, and requests queued the way the page queues them. A first print runs
// to its end while the program runs, so that everything printing builds on first use exists;
// then a long print and a download are queued, and the program returns from its entry as soon as
// the download has begun, as WinMain returns when the page calls "exit". The process must end
// only after the pool has drained, and nothing the tasks use may be gone before that.
// Usage: exit_in_flight_program <download URL> <save_to>   (CUPS_SERVER names the printer's
// scheduler)
#include <cups/cups.h>
#include <json/json.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/api/api_net.h"
#include "engine/api/api_sdk.h"
#include "engine/window_messages.h"

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

std::string request(iapi& module, const char* mod, const char* func, Json::Value params) {
    params["mod"] = mod;
    params["func"] = func;
    return module.call(mod, func, params);
}

int jobs_seen() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

bool wait_for_job() {
    for (int i = 0; i < 600; ++i) {
        if (jobs_seen() >= 1) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool wait_for_progress(HWND window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (!PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (msg.message == MSG_DOWN_PROCESS) return true;
        if (msg.message == MSG_DOWN_COMPLETE) return false;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_procedure;
    wc.lpszClassName = "exit_in_flight";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "exit_in_flight", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    if (window == nullptr) return 3;
    // The queued tasks reach the modules' window handles only, never the modules themselves.
    api_sdk sdk;
    api_net net;
    sdk.set_window(window);
    net.set_window(window);

    Json::Value first;
    first["src"] = "<p>first print</p>";
    std::printf("%s\n", request(sdk, "win32", "print", first).c_str());
    if (!wait_for_job()) return 4;

    Json::Value last;
    std::string long_text;
    for (int i = 0; i < 300; ++i)
        long_text += "<p>line " + std::to_string(i) + " of the last print</p>";
    last["src"] = long_text + "<p>end of the last print</p>";
    std::printf("%s\n", request(sdk, "win32", "print", last).c_str());
    Json::Value down;
    down["link"] = argv[1];
    down["save_to"] = argv[2];
    std::printf("%s", request(net, "net", "down", down).c_str());
    std::fflush(stdout);
    return wait_for_progress(window) ? 0 : 5;
}
