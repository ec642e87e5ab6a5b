// Printing an HTML document on the default printer; runs on a task_pool worker.
#pragma once

#include <string>

// src: the HTML markup (UTF-8), owned by the task.
void print_job(std::string src);
