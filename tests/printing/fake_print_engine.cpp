/*
 * Stands in for the print engine's and the element API's functions, all working over the one
 * global fake_engine. Each call records what it was asked and returns the answer the test stored
 * there, read at the time of the call. Handles are addresses of file-local tokens. Only the title
 * look-up checks them, and it answers just for the root token with the selector "title".
 */
#include "tests/printing/fake_print_engine.h"

#include <cstring>

// The header's extern makes this the object that both the canvas under test and each test reach.
fake_print_engine fake_engine;

namespace {

// Handles are addresses of these, never followed by the canvas.
char instance_token;
char root_token;
char title_token;

HPRINT fake_instance() { return reinterpret_cast<HPRINT>(&instance_token); }

}  // namespace

HPRINT HTMPrintCreateInstance() {
    // instances falls again on destroy while created never does, so a test can tell that no
    // instance was ever made, even after all instances are gone.
    ++fake_engine.instances;
    ++fake_engine.created;
    return fake_instance();
}
HPRESULT HTMPrintDestroyInstance(HPRINT) {
    --fake_engine.instances;
    return HPR_OK;
}
HPRESULT HTMPrintSetTag(HPRINT, LPVOID) { return HPR_OK; }
HPRESULT HTMPrintSetCallback(HPRINT, HTMPRINT_NOTIFY_CALLBACK) { return HPR_OK; }
HPRESULT HTMPrintSetHyperlinkAreaCallback(HPRINT, HTMPRINT_HYPERLINK_AREA_CALLBACK) {
    return HPR_OK;
}
HPRESULT HTMPrintSetNextPageCallback(HPRINT, HTMPRINT_NEXT_PAGE_CALLBACK) { return HPR_OK; }
HPRESULT HTMPrintSetMediaType(HPRINT, LPCSTR) { return HPR_OK; }

HPRESULT HTMPrintLoadHtmlFromMemory(HPRINT, LPCSTR, const BYTE*, DWORD) {
    ++fake_engine.loads;
    return fake_engine.load_result;
}

HPRESULT HTMPrintGetRootElement(HPRINT, HELEMENT* root) {
    *root = reinterpret_cast<HELEMENT>(&root_token);
    return HPR_OK;
}

HPRESULT HTMPrintMeasure(HPRINT, HDC, int scaled_width, int viewport_width, int viewport_height,
                         int* page_count) {
    // The page count is written even when measure_result is a failure, so callers must judge by
    // the result.
    fake_engine.measures.push_back({scaled_width, viewport_width, viewport_height});
    *page_count = fake_engine.measured_pages;
    return fake_engine.measure_result;
}

HPRESULT HTMPrintRender(HPRINT, HDC, int, int, int page_index) {
    fake_engine.rendered_pages.push_back(page_index);
    return HPR_OK;
}

// The callback is called at most once, and its return value is ignored.
HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, LPCSTR selector,
                                     HTMLayoutElementCallback callback, LPVOID param) {
    if (he == reinterpret_cast<HELEMENT>(&root_token) && std::strcmp(selector, "title") == 0 &&
        fake_engine.has_title) {
        callback(reinterpret_cast<HELEMENT>(&title_token), param);
    }
    return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementInnerTextCB(HELEMENT he, LPCWSTR_RECEIVER receiver, LPVOID param) {
    if (he != reinterpret_cast<HELEMENT>(&title_token)) return HLDOM_INVALID_HANDLE;
    // The text goes out in one call with no terminator, its length counted in UTF-16 units.
    receiver(fake_engine.title.data(), static_cast<UINT>(fake_engine.title.size()), param);
    return HLDOM_OK;
}

HLDOM_RESULT HTMLayout_UseElement(HELEMENT) {
    // Paired with the unuse call below; a test reads 0 as every use having been released.
    ++fake_engine.element_uses;
    return HLDOM_OK;
}
HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT) {
    --fake_engine.element_uses;
    return HLDOM_OK;
}
