// A download queued by "down": where it saves, the task itself, and its progress callback.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Admits one download at a time: auto-reset, signalled while no download is queued or running.
// Made by the first "down" request (on the IO thread) and never closed.
extern HANDLE down_event;

// No real folder tree goes deeper below an install folder; a save_to that does is refused.
constexpr size_t largest_folder_depth = 256;

// The local names a request's "link" and "save_to" lead to, as narrow (GBK) text.
struct down_target {
    std::vector<std::string> folders;  // below work_dir, outermost first
    std::string file_name;             // the last element of the link
};

// Splits link and save_to, the request's UTF-8 texts, into target. Both may separate with '/'
// or '\'; empty and "." parts of save_to add nothing. Returns empty text when the download may
// go ahead, else why not: a link that is not http(s) or names no file, a save_to that climbs
// out of work_dir, or a target deeper than largest_folder_depth folders or longer than the
// platform's path limit. Only names are looked at here; download_task checks the file system.
std::string plan_down_target(const std::string& link, const std::string& save_to,
                             down_target& target);

// The task, on a task_pool worker: downloads link into work_dir/save_to/<last element of link>,
// then posts MSG_DOWN_COMPLETE to hwnd_net and signals down_event, whatever happened. Nothing
// outside work_dir is created, deleted or written, and no folder but an empty one at the file's
// own place is deleted; a local path
// that cannot be prepared inside work_dir ends the download as the library's write error does.
void download_task(std::string link, std::string save_to);

// The library's progress callback: posts MSG_DOWN_PROCESS to hwnd_net with both values
// truncated toward zero to 32-bit integers. Always 1.
int32_t on_download_progress(double first, double second);
