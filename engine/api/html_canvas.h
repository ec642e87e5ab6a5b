// The print engine's canvas for one print job: loads the markup, measures it for the printer's
// page and hands out its pages one by one.
#pragma once

#include <windows.h>

#include "htmlayout_print.h"

class html_canvas : public PrintEx {
public:
    html_canvas();

    // bytes: UTF-8 markup. True when the engine took it as a document.
    bool load(const BYTE* bytes, UINT length);
    int page_count() const { return pages; }
    // Moves the current page by step; false when it had to stop at the first or last page.
    bool next_page(int step);
    // Lays the document out for pages of rect's size (device units) scaled_width CSS pixels
    // wide, unless it already is; false when the engine could not lay it out.
    bool measure(HDC hdc, RECT rect, int scaled_width);
    // Draws the current page at rect's top left corner (device units), measuring first when the
    // geometry changed; false when nothing could be drawn.
    bool render_page(HDC hdc, RECT rect, int scaled_width);

    LRESULT handle_load_data(NMHL_LOAD_DATA* record) override;

private:
    int page;
    int pages;
    int measured_width;
    int measured_height;
    int measured_scaled_width;
    bool loaded;
    bool measured;  // the last measure succeeded
};

// The width in CSS pixels (96 per inch) of a page physical_width device units wide on a device
// of logpixels_x dots per inch, truncated: the width the canvas lays the document out at.
int scaled_page_width(int physical_width, int logpixels_x);
