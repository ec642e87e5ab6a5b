#include "api/print_job.h"

#include <utility>

void print_job(std::string src) {
    std::string markup = std::move(src);
    (void)markup;
}
