/*
 * Wraps one print engine instance: load resets the page state and takes the markup, measure lays
 * the document out and caches the page count for one geometry, render_page draws the current page,
 * and next_page walks through the pages. load must come first; measure and render_page return
 * false until it succeeds, and page stays within 0 to pages - 1 whenever pages is above zero.
 */
#include "engine/api/html_canvas.h"

#include <string>

#include "common/debug_print.h"
#include "common/text.h"

namespace {

BOOL CALLBACK take_first(HELEMENT he, LPVOID param) {
    *static_cast<HELEMENT*>(param) = he;
    // The stored element is held, so the caller must release it with HTMLayout_UnuseElement, as
    // load does for the title.
    HTMLayout_UseElement(he);
    return TRUE;
}

void CALLBACK append_text(const char16_t* text, UINT length, LPVOID param) {
    // Each piece the engine hands over is appended, so the string collects the element's whole
    // inner text.
    static_cast<wide_string*>(param)->append(text, length);
}

// The first element under root that matches selector, held until release_element.
HELEMENT first_element(HELEMENT root, LPCSTR selector) {
    // Stays null when nothing matches, which is what callers test.
    HELEMENT found = nullptr;
    HTMLayoutSelectElements(root, selector, &take_first, &found);
    return found;
}

}  // namespace

html_canvas::html_canvas()
    : PrintEx("print"),
      page(0),
      pages(0),
      measured_width(0),
      measured_height(0),
      measured_scaled_width(0),
      loaded(false),
      measured(false) {}

bool html_canvas::load(const BYTE* bytes, UINT length) {
    // Zeroing the cached geometry makes the first measure after a new load lay the document out
    // again.
    page = 0;
    pages = 0;
    measured_width = 0;
    measured_height = 0;
    loaded = instance() && HTMPrintLoadHtmlFromMemory(instance(), "", bytes, length) == HPR_OK;
    if (!loaded) return false;

    HELEMENT root = nullptr;
    // The title only goes to the trace; a missing root or title does not fail the load.
    if (HTMPrintGetRootElement(instance(), &root) == HPR_OK && root) {
        if (HELEMENT title = first_element(root, "title")) {
            wide_string text;
            HTMLayoutGetElementInnerTextCB(title, &append_text, &text);
            HTMLayout_UnuseElement(title);
            debug_print("title: %s\n", wide_to_gbk(text).c_str());
        }
    }
    return loaded;
}

bool html_canvas::next_page(int step) {
    // Clamped at both ends: with pages 3, page 2 and step 1, page stays 2 and the result is false;
    // with pages 0, page becomes -1 and then 0.
    page += step;
    bool moved = true;
    if (page >= pages) {
        page = pages - 1;
        moved = false;
    }
    if (page < 0) {
        page = 0;
        moved = false;
    }
    return moved;
}

bool html_canvas::measure(HDC hdc, RECT rect, int scaled_width) {
    if (!loaded) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The same rect and width reuse the last result, so render_page can call this for every page
    // without laying out again.
    if (width != measured_width || height != measured_height ||
        scaled_width != measured_scaled_width) {
        int count = 0;
        measured = HTMPrintMeasure(instance(), hdc, scaled_width, width, height, &count) == HPR_OK;
        // A failed layout leaves 0 pages, so render_page then draws nothing.
        pages = measured ? count : 0;
        measured_width = width;
        measured_height = height;
        measured_scaled_width = scaled_width;
    }
    return measured;
}

bool html_canvas::render_page(HDC hdc, RECT rect, int scaled_width) {
    if (!loaded) return false;
    measure(hdc, rect, scaled_width);
    if (page >= pages) page = pages - 1;
    // With no pages, page is -1 here, and false is returned before anything is drawn.
    if (page < 0) return false;
    HTMPrintRender(instance(), hdc, rect.left, rect.top, page);
    return true;
}

LRESULT html_canvas::handle_load_data(NMHL_LOAD_DATA* /*record*/) {
    // The engine fetches what the document refers to by itself.
    return 0;
}

int scaled_page_width(int physical_width, int logpixels_x) {
    // Device units to HIMETRIC (0.01 mm), then to CSS pixels; truncated, never rounded up, so
    // that the layout never gets wider than the paper.
    const int himetric = MulDiv(physical_width, 2540, logpixels_x);
    // Example: 4960 device units at 600 dpi give MulDiv 20997 HIMETRIC, then 20997 / 2540 * 96 =
    // 793.6, truncated to 793.
    return static_cast<int>(himetric / 2540.0 * 96.0);
}
