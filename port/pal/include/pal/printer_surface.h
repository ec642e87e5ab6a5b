// For the stand-ins and their tests only (the system's code never includes this): the cairo side
// of a printer device context.
//
// A printer device context handle points to a pal_printer_surface. The print engine is a shared
// library of its own, so it reads the surface through this inline accessor instead of calling
// into the PAL, whose tables live in the program.
#pragma once

#include <cstdint>

#include "pal/types.h"

typedef struct _cairo cairo_t;

#define PAL_PRINTER_SURFACE_MAGIC 0x50444331u

struct pal_printer_surface {
    uint32_t magic;
    // The page being printed; cairo user units are device units. Null outside a document.
    cairo_t* cr;
};

inline cairo_t* pal_printer_cairo(HDC hdc) {
    const auto* surface = reinterpret_cast<const pal_printer_surface*>(hdc);
    return surface && surface->magic == PAL_PRINTER_SURFACE_MAGIC ? surface->cr : nullptr;
}

// A printer-like device context that is no CUPS printer: a PDF document of width x height
// device units at dpi dots per inch, written to output_path at EndDoc. Null on bad arguments.
HDC pal_create_pdf_dc(const char* output_path, int width, int height, int dpi);
