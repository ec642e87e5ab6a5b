// The print engine: lays HTML out for paper and draws it page by page into a printer device
// context, plus the element look-up the engine's clients use on a loaded document.
//
// On Linux the engine is litehtml with a cairo/pango painter and a master style sheet of its own.
// Each loaded document is parsed and laid out in a process of its own (htmlayout_layout, beside
// this library) that limits its own CPU time and memory: a document past them, or past the
// engine's limits on nesting, nodes, table cells and pages, is refused, and nothing of it can
// take the calling process down. What it cannot do here:
// - resources are never fetched from files or the network; a document's images load only from
//   data: URIs (PNG, JPEG, GIF, BMP), or from the data a load-data notification hands back;
// - external style sheets (<link rel="stylesheet">) are not loaded; <style> blocks are;
// - scripts do not run.
// Every instance is independent: two instances may be used on two threads at the same time.
// One instance must not be used by two threads at once.
#pragma once

#include "pal/types.h"

#if defined(__GNUC__)
#define HTMLAYOUT_API extern "C" __attribute__((visibility("default")))
#else
#define HTMLAYOUT_API extern "C"
#endif

PAL_DECLARE_HANDLE(HPRINT);
PAL_DECLARE_HANDLE(HELEMENT);

typedef int HPRESULT;
#define HPR_OK 0
#define HPR_INVALID_HANDLE 1
#define HPR_INVALID_FORMAT 2
#define HPR_INVALID_PARAMETER 3
#define HPR_INVALID_STATE 4

typedef int HLDOM_RESULT;
#define HLDOM_OK 0
#define HLDOM_INVALID_HANDLE 1
#define HLDOM_INVALID_PARAMETER 2

// Notification codes passed to the instance's notification callback.
#define HLN_LOAD_DATA 0xAF1

// HLN_LOAD_DATA: the document refers to a resource. A handler that supplies it sets outData
// and outDataSize (the bytes must stay valid until the call that caused the notification
// returns); a handler that leaves them alone lets the engine load the resource by itself.
typedef struct tagNMHL_LOAD_DATA {
    UINT code;
    LPCSTR uri;  // UTF-8
    LPCVOID outData;
    UINT outDataSize;
} NMHL_LOAD_DATA;

typedef LRESULT(CALLBACK* HTMPRINT_NOTIFY_CALLBACK)(UINT code, LPVOID params, LPVOID tag);
// A hyperlink drawn on the page being rendered: its area in device units, its href (UTF-8).
typedef void(CALLBACK* HTMPRINT_HYPERLINK_AREA_CALLBACK)(LPVOID tag, const RECT* area, LPCSTR url);
// A page is about to be cut from the document at position (CSS pixels from the document's top)
// with *extent CSS pixels of height. The handler may shorten *extent; a value outside
// 1..*extent is ignored.
typedef void(CALLBACK* HTMPRINT_NEXT_PAGE_CALLBACK)(LPVOID tag, int position, int* extent);

typedef BOOL(CALLBACK* HTMLayoutElementCallback)(HELEMENT he, LPVOID param);
typedef void(CALLBACK* LPCWSTR_RECEIVER)(const char16_t* text, UINT length, LPVOID param);

// Instance life cycle and settings.
HTMLAYOUT_API HPRINT HTMPrintCreateInstance();
HTMLAYOUT_API HPRESULT HTMPrintDestroyInstance(HPRINT hpr);
HTMLAYOUT_API HPRESULT HTMPrintSetTag(HPRINT hpr, LPVOID tag);
HTMLAYOUT_API HPRESULT HTMPrintSetCallback(HPRINT hpr, HTMPRINT_NOTIFY_CALLBACK callback);
HTMLAYOUT_API HPRESULT HTMPrintSetHyperlinkAreaCallback(HPRINT hpr,
                                                        HTMPRINT_HYPERLINK_AREA_CALLBACK callback);
HTMLAYOUT_API HPRESULT HTMPrintSetNextPageCallback(HPRINT hpr,
                                                   HTMPRINT_NEXT_PAGE_CALLBACK callback);
// "print", "screen", ...: the media type that @media rules are matched against.
HTMLAYOUT_API HPRESULT HTMPrintSetMediaType(HPRINT hpr, LPCSTR media_type);

// Loads UTF-8 markup; HPR_INVALID_FORMAT for markup that holds no document (empty or blank)
// or that the engine's limits refuse, HPR_INVALID_STATE when the layout process cannot be
// started. A failed load leaves no document loaded.
HTMLAYOUT_API HPRESULT HTMPrintLoadHtmlFromMemory(HPRINT hpr, LPCSTR base_url, const BYTE* bytes,
                                                  DWORD count);
HTMLAYOUT_API HPRESULT HTMPrintGetRootElement(HPRINT hpr, HELEMENT* root);

// Lays the document out scaled_width CSS pixels wide and cuts it into pages of the viewport's
// height (device units, converted to CSS pixels at viewport_width / scaled_width). A page ends
// early rather than cut through a line of text, an image or a table cell no taller than a page,
// and where the document's style forces a break (page-break-before/after, break-before/after).
// A document with nothing to show measures 0 pages; one of more than 10,000 pages, or whose
// layout goes past the engine's limits, measures HPR_INVALID_FORMAT and no pages.
HTMLAYOUT_API HPRESULT HTMPrintMeasure(HPRINT hpr, HDC hdc, int scaled_width, int viewport_width,
                                       int viewport_height, int* page_count);
// Draws page page_index (from 0) of the last measure with its top left corner at (x, y) in
// device units. The device context must be a printer context inside StartDoc ... EndDoc.
HTMLAYOUT_API HPRESULT HTMPrintRender(HPRINT hpr, HDC hdc, int x, int y, int page_index);

// Element look-up. Element handles stay valid while their instance holds the same document;
// UseElement/UnuseElement mark the time a caller holds one.
HTMLAYOUT_API HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, LPCSTR css_selectors,
                                                   HTMLayoutElementCallback callback, LPVOID param);
HTMLAYOUT_API HLDOM_RESULT HTMLayoutGetElementInnerTextCB(HELEMENT he, LPCWSTR_RECEIVER receiver,
                                                          LPVOID param);
HTMLAYOUT_API HLDOM_RESULT HTMLayout_UseElement(HELEMENT he);
HTMLAYOUT_API HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT he);
