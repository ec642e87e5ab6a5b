// The engine's exported calls: handle checks and argument checks, then the instance does it.
#include <glib.h>
#include <malloc.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "htmlayout.h"
#include "pal/printer_surface.h"
#include "port/htmlayout/src/handle_registry.h"
#include "port/htmlayout/src/print_instance.h"

using htmlayout::element_ref;
using htmlayout::find_element;
using htmlayout::find_instance;
using htmlayout::print_instance;

HPRINT HTMPrintCreateInstance() {
    // A print frees a few large blocks on the pool worker that ran it: the pages' display list,
    // and cairo's copy of every font it embeds in the PDF (15 MB for the Chinese fallback).
    // Left alone, glibc raises its threshold for mapping a block on its own to the largest one
    // freed; from then on such blocks come from the worker's arena, and the free space at the
    // arena's top stays with the process for good, up to twice that size on every worker. The
    // threshold stays where glibc starts it, so a large block goes back when it is freed. This
    // holds for the whole process; it only keeps glibc's own starting value.
    static std::once_flag threshold_kept;
    std::call_once(threshold_kept, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
    return htmlayout::adopt_instance(std::make_unique<print_instance>());
}

HPRESULT HTMPrintDestroyInstance(HPRINT hpr) {
    // The instance dies outside the registry's lock: its elements unregister themselves.
    std::unique_ptr<print_instance> instance = htmlayout::release_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    instance.reset();
    // The pages took many small blocks too, in the arena of whichever pool worker ran the job;
    // freed, they would count as the engine's memory until the same worker prints again.
    malloc_trim(0);
    return HPR_OK;
}

HPRESULT HTMPrintSetTag(HPRINT hpr, LPVOID tag) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    instance->tag = tag;
    return HPR_OK;
}

HPRESULT HTMPrintSetCallback(HPRINT hpr, HTMPRINT_NOTIFY_CALLBACK callback) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    instance->notify = callback;
    return HPR_OK;
}

HPRESULT HTMPrintSetHyperlinkAreaCallback(HPRINT hpr, HTMPRINT_HYPERLINK_AREA_CALLBACK callback) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    instance->hyperlink_area = callback;
    return HPR_OK;
}

HPRESULT HTMPrintSetNextPageCallback(HPRINT hpr, HTMPRINT_NEXT_PAGE_CALLBACK callback) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    instance->next_page = callback;
    return HPR_OK;
}

HPRESULT HTMPrintSetMediaType(HPRINT hpr, LPCSTR media_type) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    if (!media_type) return HPR_INVALID_PARAMETER;
    instance->set_media_type(media_type);
    return HPR_OK;
}

HPRESULT HTMPrintLoadHtmlFromMemory(HPRINT hpr, LPCSTR /*base_url*/, const BYTE* bytes,
                                    DWORD count) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    if (!bytes && count) return HPR_INVALID_PARAMETER;
    return instance->load(reinterpret_cast<const char*>(bytes), count);
}

HPRESULT HTMPrintGetRootElement(HPRINT hpr, HELEMENT* root) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    if (!root) return HPR_INVALID_PARAMETER;
    element_ref* ref = instance->root();
    *root = reinterpret_cast<HELEMENT>(ref);
    return ref ? HPR_OK : HPR_INVALID_STATE;
}

HPRESULT HTMPrintMeasure(HPRINT hpr, HDC /*hdc*/, int scaled_width, int viewport_width,
                         int viewport_height, int* page_count) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    if (!page_count) return HPR_INVALID_PARAMETER;
    return instance->measure(scaled_width, viewport_width, viewport_height, *page_count);
}

HPRESULT HTMPrintRender(HPRINT hpr, HDC hdc, int x, int y, int page_index) {
    print_instance* instance = find_instance(hpr);
    if (!instance) return HPR_INVALID_HANDLE;
    cairo_t* cr = pal_printer_cairo(hdc);
    if (!cr) return HPR_INVALID_PARAMETER;
    return instance->render(cr, x, y, page_index);
}

HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, LPCSTR css_selectors,
                                     HTMLayoutElementCallback callback, LPVOID param) {
    element_ref* ref = find_element(he);
    if (!ref) return HLDOM_INVALID_HANDLE;
    if (!css_selectors || !callback) return HLDOM_INVALID_PARAMETER;
    std::vector<element_ref*> found;
    if (!ref->owner->select(*ref, css_selectors, found)) return HLDOM_INVALID_HANDLE;
    for (element_ref* match : found) {
        if (callback(reinterpret_cast<HELEMENT>(match), param)) break;
    }
    return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementInnerTextCB(HELEMENT he, LPCWSTR_RECEIVER receiver, LPVOID param) {
    element_ref* ref = find_element(he);
    if (!ref) return HLDOM_INVALID_HANDLE;
    if (!receiver) return HLDOM_INVALID_PARAMETER;
    std::string text;
    if (!ref->owner->text(*ref, text)) return HLDOM_INVALID_HANDLE;
    glong units = 0;
    std::unique_ptr<gunichar2, void (*)(gpointer)> utf16(
        g_utf8_to_utf16(text.c_str(), static_cast<glong>(text.size()), nullptr, &units, nullptr),
        &g_free);
    if (!utf16) return HLDOM_INVALID_PARAMETER;
    receiver(reinterpret_cast<const char16_t*>(utf16.get()), static_cast<UINT>(units), param);
    return HLDOM_OK;
}

HLDOM_RESULT HTMLayout_UseElement(HELEMENT he) {
    element_ref* ref = find_element(he);
    if (!ref) return HLDOM_INVALID_HANDLE;
    ++ref->uses;
    return HLDOM_OK;
}

HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT he) {
    element_ref* ref = find_element(he);
    if (!ref) return HLDOM_INVALID_HANDLE;
    if (ref->uses > 0) --ref->uses;
    return HLDOM_OK;
}
