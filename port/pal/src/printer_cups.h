// The CUPS side of printing: destinations, their default media, and job submission.
#pragma once

#include <string>

namespace pal {
namespace cups {

// The page a printer prints on by default, in hundredths of a millimetre, and its resolution.
struct media {
    int width_hmm;
    int length_hmm;
    int dpi;
};

// A4 at 600 dpi: what a printer that tells nothing gets.
constexpr media fallback_media{21000, 29700, 600};

// UTF-8 name of the default destination; empty when there is none.
std::string default_destination();
bool destination_exists(const std::string& name);
media default_media(const std::string& name);
// Submits one PDF document as a job titled title (UTF-8); the job id, or 0 on failure.
int submit_pdf(const std::string& printer, const std::string& title, const std::string& pdf);

}  // namespace cups
}  // namespace pal
