// The default printer and printer handles.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pal/never_destroyed.h"
#include "pal/printer.h"
#include "port/pal/src/printer_cups.h"
#include "port/pal/src/printer_handles.h"

namespace {

// All that an open printer handle keeps is the destination name it was opened with.
struct open_printer {
    std::string name;
};

pal::owned_handles<open_printer>& printers() {
    static pal::never_destroyed<pal::owned_handles<open_printer>> table;
    return table.get();
}

const char driver_name[] = "winspool";

// Returns the number of characters copied, not counting the terminator. "abcd" into a buffer of
// size 3 gives "ab" and 2.
DWORD copy_truncated(const std::string& text, LPSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

// A null a never matches.
bool equal_ignoring_case(LPCSTR a, const char* b) { return a && strcasecmp(a, b) == 0; }

}  // namespace

// Only the windows/device key is answered from CUPS, in the form "name,winspool,". Any other key,
// or a system with no default destination, gets default_value, or an empty string when that is
// null.
DWORD GetProfileStringA(LPCSTR app_name, LPCSTR key_name, LPCSTR default_value, LPSTR returned,
                        DWORD size) {
    std::string answer = default_value ? default_value : "";
    if (equal_ignoring_case(app_name, "windows") && equal_ignoring_case(key_name, "device")) {
        // CUPS queue names are printable ASCII, so the name is the same text in GBK.
        std::string name = pal::cups::default_destination();
        if (!name.empty()) answer = name + "," + driver_name + ",";
    }
    return copy_truncated(answer, returned, size);
}

// The out handle is set to null first, so every failure leaves it null.
BOOL OpenPrinterA(LPSTR printer_name, LPHANDLE printer, LPPRINTER_DEFAULTSA /*defaults*/) {
    if (!printer) return FALSE;
    *printer = nullptr;
    if (!printer_name || !pal::cups::destination_exists(printer_name)) return FALSE;
    auto item = std::make_unique<open_printer>();
    item->name = printer_name;
    void* handle = item.get();
    *printer = printers().add(std::move(item), handle);
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) { return printers().take(printer) ? TRUE : FALSE; }

// Only level 2 is served. needed is set even when the buffer is too small, so a caller can ask
// again with enough room. For a name of 3 characters, total is sizeof(PRINTER_INFO_2A) + 4 + 9,
// the 9 coming from the driver name's terminator and 8 letters. All other fields are zeroed.
BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    open_printer* item = printers().find(printer);
    if (!item || level != 2) return FALSE;
    // The record, then its strings: name (also the port) and driver.
    const size_t record = sizeof(PRINTER_INFO_2A);
    const size_t total = record + item->name.size() + 1 + sizeof(driver_name);
    if (needed) *needed = static_cast<DWORD>(total);
    if (!buffer || size < total) return FALSE;
    std::memset(buffer, 0, total);
    char* name = reinterpret_cast<char*>(buffer + record);
    std::memcpy(name, item->name.c_str(), item->name.size() + 1);
    char* driver = name + item->name.size() + 1;
    std::memcpy(driver, driver_name, sizeof(driver_name));
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
    info->pPrinterName = name;
    info->pPortName = name;
    info->pDriverName = driver;
    return TRUE;
}
