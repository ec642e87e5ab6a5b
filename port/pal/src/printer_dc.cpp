// Printer device contexts: a PDF document drawn with cairo in device units, handed to CUPS (or
// written to a file) when the document ends.
#include <cairo-pdf.h>
#include <cairo.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pal/codepage.h"
#include "pal/never_destroyed.h"
#include "pal/printer.h"
#include "pal/printer_surface.h"
#include "port/pal/src/printer_cups.h"
#include "port/pal/src/printer_handles.h"

namespace {

struct surface_deleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct cairo_deleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// The handle given out is the address of surface_head, which starts with a magic value so that
// other code can recognise the handle and take the drawing context from it; the destructor clears
// the magic, so a handle kept after DeleteDC no longer passes that check.
struct printer_device {
    printer_device() : surface_head{PAL_PRINTER_SURFACE_MAGIC, nullptr} {}
    ~printer_device() { surface_head.magic = 0; }

    pal_printer_surface surface_head;  // what the handle points to
    std::string printer;               // CUPS queue; empty for a context that writes a file
    std::string output_path;           // UTF-8 file the document goes to instead of a printer
    int width = 0;                     // device units
    int height = 0;
    int dpi = 0;
    int map_mode = MM_TEXT;

    // The document in progress.
    std::string title;
    std::string document_output;
    std::string pdf;
    std::unique_ptr<cairo_surface_t, surface_deleter> surface;
    std::unique_ptr<cairo_t, cairo_deleter> cr;
    bool in_page = false;

    // A document is open exactly while a cairo context exists.
    bool in_document() const { return cr != nullptr; }
    // surface_head.cr is cleared first, so nothing reached through the handle keeps pointing at a
    // context that is about to be destroyed.
    void drop_document() {
        surface_head.cr = nullptr;
        cr.reset();
        surface.reset();
        pdf.clear();
        in_page = false;
    }
};

pal::owned_handles<printer_device>& devices() {
    static pal::never_destroyed<pal::owned_handles<printer_device>> table;
    return table.get();
}

printer_device* device_of(HDC hdc) { return devices().find(hdc); }

// The object is heap-owned, so the address inside it stays valid for as long as the table holds
// it.
HDC add_device(std::unique_ptr<printer_device> device) {
    void* handle = &device->surface_head;
    return static_cast<HDC>(devices().add(std::move(device), handle));
}

// Stream callback for the cairo PDF surface: every chunk is appended to the device's pdf string,
// and it never reports an error.
cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// fclose is checked because buffered write errors may only surface when the file is closed; on the
// early returns, the unique_ptr closes the file.
bool write_file(const std::string& path, const std::string& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
    return std::fclose(file.release()) == 0;
}

}  // namespace

// Only the device name is used, and it must be an existing CUPS destination. Driver, output and
// devmode are ignored.
HDC CreateDCA(LPCSTR /*driver*/, LPCSTR device, LPCSTR /*output*/, const DEVMODEA* /*devmode*/) {
    if (!device || !pal::cups::destination_exists(device)) return nullptr;
    pal::cups::media media = pal::cups::default_media(device);
    auto dc = std::make_unique<printer_device>();
    dc->printer = device;
    dc->dpi = media.dpi;
    // Whole device units, as a driver reports them: A4 at 600 dpi is 4960 x 7015.
    dc->width = static_cast<int>(static_cast<long long>(media.width_hmm) * media.dpi / 2540);
    dc->height = static_cast<int>(static_cast<long long>(media.length_hmm) * media.dpi / 2540);
    // A page that rounds down to zero device units is refused.
    if (dc->width <= 0 || dc->height <= 0) return nullptr;
    return add_device(std::move(dc));
}

HDC pal_create_pdf_dc(const char* output_path, int width, int height, int dpi) {
    if (!output_path || !*output_path || width <= 0 || height <= 0 || dpi <= 0) return nullptr;
    auto dc = std::make_unique<printer_device>();
    dc->output_path = output_path;
    dc->width = width;
    dc->height = height;
    dc->dpi = dpi;
    return add_device(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    // A document still open is abandoned, never submitted half-drawn.
    return devices().take(hdc) ? TRUE : FALSE;
}

// No margins are modelled: the printable size equals the physical page. Any other index gives 0.
int GetDeviceCaps(HDC hdc, int index) {
    printer_device* dc = device_of(hdc);
    if (!dc) return 0;
    switch (index) {
        case HORZRES:
        case PHYSICALWIDTH:
            return dc->width;
        case VERTRES:
        case PHYSICALHEIGHT:
            return dc->height;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return dc->dpi;
        default:
            return 0;
    }
}

int SetMapMode(HDC hdc, int mode) {
    printer_device* dc = device_of(hdc);
    // Only MM_TEXT is accepted; any other mode returns 0 and leaves the mode unchanged.
    if (!dc || mode != MM_TEXT) return 0;
    int previous = dc->map_mode;
    dc->map_mode = mode;
    return previous;
}

int GetMapMode(HDC hdc) {
    printer_device* dc = device_of(hdc);
    return dc ? dc->map_mode : 0;
}

// lpszOutput, when given, overrides the context's own output path; a printer context with neither
// ends up submitting to CUPS. The page size is given in points: at 600 dpi, each unit is 0.12 pt,
// so a width of 4960 becomes 595.2 pt.
int StartDocA(HDC hdc, const DOCINFOA* info) {
    printer_device* dc = device_of(hdc);
    if (!dc || !info || dc->in_document()) return SP_ERROR;
    dc->title = info->lpszDocName ? pal::gbk_to_os(info->lpszDocName) : std::string();
    dc->document_output = info->lpszOutput ? pal::gbk_to_os(info->lpszOutput) : dc->output_path;
    // Points are 1/72 inch; the context is scaled so that the system draws in device units.
    const double points = 72.0 / dc->dpi;
    dc->surface.reset(cairo_pdf_surface_create_for_stream(&append_to, &dc->pdf, dc->width * points,
                                                          dc->height * points));
    if (cairo_surface_status(dc->surface.get()) != CAIRO_STATUS_SUCCESS) {
        dc->drop_document();
        return SP_ERROR;
    }
    if (!dc->title.empty()) {
        cairo_pdf_surface_set_metadata(dc->surface.get(), CAIRO_PDF_METADATA_TITLE,
                                       dc->title.c_str());
    }
    dc->cr.reset(cairo_create(dc->surface.get()));
    if (cairo_status(dc->cr.get()) != CAIRO_STATUS_SUCCESS) {
        dc->drop_document();
        return SP_ERROR;
    }
    cairo_scale(dc->cr.get(), points, points);
    dc->surface_head.cr = dc->cr.get();
    return 1;
}

// Only a flag is set, since a cairo surface always has a current page; EndPage emits it.
int StartPage(HDC hdc) {
    printer_device* dc = device_of(hdc);
    if (!dc || !dc->in_document() || dc->in_page) return SP_ERROR;
    dc->in_page = true;
    return 1;
}

int EndPage(HDC hdc) {
    printer_device* dc = device_of(hdc);
    if (!dc || !dc->in_page) return SP_ERROR;
    cairo_show_page(dc->cr.get());
    dc->in_page = false;
    return cairo_status(dc->cr.get()) == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
}

// The context is destroyed before the surface is finished; finishing flushes the remaining PDF
// bytes into pdf through append_to. The result is the CUPS job id, or 1 for a file.
int EndDoc(HDC hdc) {
    printer_device* dc = device_of(hdc);
    if (!dc || !dc->in_document()) return SP_ERROR;
    if (dc->in_page) EndPage(hdc);
    dc->surface_head.cr = nullptr;
    dc->cr.reset();
    cairo_surface_finish(dc->surface.get());
    bool drawn = cairo_surface_status(dc->surface.get()) == CAIRO_STATUS_SUCCESS;
    dc->surface.reset();
    int result = SP_ERROR;
    if (drawn) {
        if (!dc->document_output.empty()) {
            result = write_file(dc->document_output, dc->pdf) ? 1 : SP_ERROR;
        } else {
            int job = pal::cups::submit_pdf(dc->printer, dc->title, dc->pdf);
            result = job > 0 ? job : SP_ERROR;
        }
    }
    dc->drop_document();
    return result;
}

// Throws the drawn pages away without writing or submitting anything.
int AbortDoc(HDC hdc) {
    printer_device* dc = device_of(hdc);
    if (!dc || !dc->in_document()) return SP_ERROR;
    dc->drop_document();
    return 1;
}

// Returns -1 for a zero denominator or a result outside int. For example, MulDiv(5, 1, 2): half =
// 1, (5 + 1) / 2 = 3; MulDiv(-5, 1, 2) gives -3.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long product = static_cast<long long>(number) * numerator;
    long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    // Round half away from zero, as Windows does.
    long long magnitude =
        (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
    bool negative = (product < 0) != (denominator < 0);
    long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN) return -1;
    return static_cast<int>(result);
}
