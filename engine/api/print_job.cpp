#include "engine/api/print_job.h"

#include <windows.h>

#include "common/debug_print.h"
#include "engine/api/api_sdk.h"
#include "engine/api/html_canvas.h"

namespace {

// Texts in the ANSI code page (GBK), as every narrow text of the engine.
// "未发现默认打印机，请设置后再进行打印"
const char text_no_printer[] =
    "\xCE\xB4\xB7\xA2\xCF\xD6\xC4\xAC\xC8\xCF\xB4\xF2\xD3\xA1\xBB\xFA\xA3\xAC\xC7\xEB\xC9\xE8\xD6"
    "\xC3\xBA\xF3\xD4\xD9\xBD\xF8\xD0\xD0\xB4\xF2\xD3\xA1";
// "打印失败，无法解析"
const char text_not_loaded[] =
    "\xB4\xF2\xD3\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xCE\xDE\xB7\xA8\xBD\xE2\xCE\xF6";
// "打印失败，打印机不可用": the printer took no document (no device context, or the document
// could not be started or handed over).
const char text_not_printed[] =
    "\xB4\xF2\xD3\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xB4\xF2\xD3\xA1\xBB\xFA\xB2\xBB\xBF\xC9\xD3\xC3";
// "提示"
const char text_caption[] = "\xCC\xE1\xCA\xBE";
// "Ostrel打印任务"
const char document_name[] = "Ostrel\xB4\xF2\xD3\xA1\xC8\xCE\xCE\xF1";
// "正在打印:%d 共:%d\r\n"
const char trace_page[] = "\xD5\xFD\xD4\xDA\xB4\xF2\xD3\xA1:%d \xB9\xB2:%d\r\n";
// "打印完成\r\n"
const char trace_done[] = "\xB4\xF2\xD3\xA1\xCD\xEA\xB3\xC9\r\n";

void print_document(const std::string& src) {
    CPrinter printer;
    if (!printer.OpenDefaultPrinter()) {
        MessageBoxA(hwnd_sdk, text_no_printer, text_caption, MB_ICONINFORMATION);
        return;
    }

    html_canvas canvas;
    if (!canvas.load(reinterpret_cast<const BYTE*>(src.data()), static_cast<UINT>(src.size()))) {
        MessageBoxA(nullptr, text_not_loaded, text_caption, MB_ICONINFORMATION);
        return;
    }

    CPrinterDC dc;
    if (!dc) {
        MessageBoxA(nullptr, text_not_printed, text_caption, MB_ICONINFORMATION);
        return;
    }
    const SIZE page_physical_size = {dc.GetDeviceCaps(PHYSICALWIDTH),
                                     dc.GetDeviceCaps(PHYSICALHEIGHT)};
    // The whole sheet, without margins.
    const RECT content_rc = {0, 0, page_physical_size.cx, page_physical_size.cy};
    const int scaled_width = scaled_page_width(page_physical_size.cx, dc.GetDeviceCaps(LOGPIXELSX));
    // Laid out before the printer gets anything: a document the engine cannot lay out, or one
    // longer than the engine prints, is refused like markup it cannot parse.
    if (!canvas.measure(dc, content_rc, scaled_width)) {
        MessageBoxA(nullptr, text_not_loaded, text_caption, MB_ICONINFORMATION);
        return;
    }

    DOCINFOA info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = document_name;
    if (dc.StartDoc(&info) <= 0) {
        MessageBoxA(nullptr, text_not_printed, text_caption, MB_ICONINFORMATION);
        return;
    }
    // The loop runs before it tests: a document of no pages still gives one empty sheet.
    int printed = 0;
    do {
        dc.StartPage();
        canvas.render_page(dc, content_rc, scaled_width);
        dc.EndPage();
        ++printed;
        debug_print(trace_page, printed, canvas.page_count());
    } while (canvas.next_page(1));
    if (dc.EndDoc() <= 0) {
        MessageBoxA(nullptr, text_not_printed, text_caption, MB_ICONINFORMATION);
        return;
    }
    debug_print("%s", trace_done);
}

}  // namespace

void print_job(std::string src) {
    // A task must not let an exception escape; a print that throws has printed nothing whole.
    try {
        print_document(src);
    } catch (...) {
        MessageBoxA(nullptr, text_not_printed, text_caption, MB_ICONINFORMATION);
    }
}
