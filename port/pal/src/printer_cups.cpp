/*
 * Wraps the CUPS client calls that printing needs: finding a destination by name, reading its
 * default media and resolution, and sending one PDF as a job. Destinations and their info are held
 * in unique_ptrs whose deleters are the CUPS free functions, so every early return releases them.
 * default_media starts from fallback_media and overwrites only the fields CUPS actually reports,
 * so a printer that answers nothing still yields A4 at 600 dpi.
 */
#include "port/pal/src/printer_cups.h"

#include <cups/cups.h>

#include <memory>

namespace pal {
namespace cups {
namespace {

struct dest_deleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using dest_ptr = std::unique_ptr<cups_dest_t, dest_deleter>;

struct dinfo_deleter {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using dinfo_ptr = std::unique_ptr<cups_dinfo_t, dinfo_deleter>;

// Every call goes through CUPS_HTTP_DEFAULT: CUPS keeps that connection per thread, so jobs on
// different threads never share one.
dest_ptr named_dest(const char* name) {
    return dest_ptr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr));
}

// Reads only the x resolution of the default printer-resolution. A value per centimetre is turned
// into dots per inch with rounding: 236 per cm gives (236 * 254 + 50) / 100 = 599. Returns 0 when
// the attribute is missing or not a resolution, so that the caller keeps its fallback.
int resolution_dpi(cups_dest_t* dest, cups_dinfo_t* info) {
    ipp_attribute_t* attr =
        cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
    if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return 0;
    int yres = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int xres = ippGetResolution(attr, 0, &yres, &units);
    if (xres <= 0) return 0;
    return units == IPP_RES_PER_CM ? (xres * 254 + 50) / 100 : xres;
}

}  // namespace

std::string default_destination() {
    // A null name asks CUPS for the default destination.
    dest_ptr dest = named_dest(nullptr);
    return dest && dest->name ? std::string(dest->name) : std::string();
}

bool destination_exists(const std::string& name) {
    return !name.empty() && named_dest(name.c_str()) != nullptr;
}

media default_media(const std::string& name) {
    media result = fallback_media;
    dest_ptr dest = named_dest(name.c_str());
    if (!dest) return result;
    dinfo_ptr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) return result;
    cups_size_t size{};
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), 0, &size) &&
        size.width > 0 && size.length > 0) {
        result.width_hmm = size.width;
        result.length_hmm = size.length;
    }
    int dpi = resolution_dpi(dest.get(), info.get());
    if (dpi > 0) result.dpi = dpi;
    return result;
}

// Creates the job, then starts, writes and finishes one document; the last argument of 1 marks it
// as the only document. Any failure after the job exists cancels that job, so no empty job is left
// queued. Statuses above IPP_STATUS_OK_EVENTS_COMPLETE are outside the successful range and count
// as failure.
int submit_pdf(const std::string& printer, const std::string& title, const std::string& pdf) {
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), 0, nullptr);
    if (job <= 0) return 0;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
        return 0;
    }
    bool written =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE;
    ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
    if (!written || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
        return 0;
    }
    return job;
}

}  // namespace cups
}  // namespace pal
