// Printing: the default printer, printer device contexts and print documents.
//
// On Linux the printers are CUPS destinations and the default printer is CUPS' default
// destination. A printer device context is a PDF document of the printer's default media size and
// resolution (A4 at 600 dpi when CUPS tells neither), in device units of that resolution; EndDoc
// hands the finished PDF to CUPS as one job titled with the document's name, or writes it to
// DOCINFOA::lpszOutput when that names a file. Printer settings (DEVMODE) cannot be changed:
// device contexts always take the printer's defaults.
#pragma once

#include <memory>

#include "pal/types.h"

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

// Mapping modes: device contexts here are always MM_TEXT (one logical unit = one device unit).
#define MM_TEXT 1

#define SP_ERROR (-1)

// No settings of its own can be handed over; device contexts take the printer's defaults.
struct _devicemodeA;
typedef struct _devicemodeA DEVMODEA;

typedef struct _PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    DEVMODEA* pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

// GetPrinterA level 2, the fields that are filled: name, port ("winspool" style: the CUPS URI
// is not exposed) and driver.
typedef struct _PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    DEVMODEA* pDevMode;
} PRINTER_INFO_2A;

typedef struct _DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
} DOCINFOA;

// Only ("windows", "device") is answered: "<default printer>,winspool," or default_value.
// Copies at most size - 1 bytes and a NUL; returns the bytes copied without the NUL.
DWORD GetProfileStringA(LPCSTR app_name, LPCSTR key_name, LPCSTR default_value, LPSTR returned,
                        DWORD size);

BOOL OpenPrinterA(LPSTR printer_name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
BOOL ClosePrinter(HANDLE printer);
// Level 2 only. Strings live in buffer after the record; *needed tells the size it takes.
BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);

// driver may be null or "winspool"; device names the printer; output and devmode are ignored.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* devmode);
BOOL DeleteDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);

// A print job; the results follow Windows: > 0 (job id) or SP_ERROR for StartDocA, > 0 or
// <= 0 for the others.
int StartDocA(HDC hdc, const DOCINFOA* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);

// number * numerator / denominator with 64-bit intermediate, rounded half away from zero;
// -1 when denominator is 0 or the result does not fit.
int MulDiv(int number, int numerator, int denominator);

// ---- WTL-style printer wrappers ------------------------------------------------------------

// A printer handle that closes itself.
class CPrinter {
public:
    CPrinter() = default;
    ~CPrinter() { ClosePrinter(); }
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;

    // The printer that the profile entry "device" of section "windows" names.
    bool OpenDefaultPrinter() {
        ClosePrinter();
        char buffer[512] = {};
        GetProfileStringA("windows", "device", ",,,", buffer, sizeof(buffer));
        for (char* c = buffer; *c; ++c) {
            if (*c == ',') {
                *c = '\0';
                break;
            }
        }
        if (buffer[0] == '\0') return false;
        return ::OpenPrinterA(buffer, &m_hPrinter, nullptr) != FALSE;
    }
    void ClosePrinter() {
        if (m_hPrinter) {
            ::ClosePrinter(m_hPrinter);
            m_hPrinter = nullptr;
        }
    }
    // A device context with the printer's default settings; null on failure.
    HDC CreatePrinterDC(const DEVMODEA* devmode = nullptr) const {
        if (!m_hPrinter) return nullptr;
        DWORD needed = 0;
        ::GetPrinterA(m_hPrinter, 2, nullptr, 0, &needed);
        if (needed == 0) return nullptr;
        auto buffer = std::make_unique<BYTE[]>(needed);
        if (!::GetPrinterA(m_hPrinter, 2, buffer.get(), needed, &needed)) return nullptr;
        const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.get());
        return ::CreateDCA(info->pDriverName, info->pPrinterName, info->pPortName, devmode);
    }
    HANDLE handle() const { return m_hPrinter; }
    operator HANDLE() const { return m_hPrinter; }

    HANDLE m_hPrinter = nullptr;
};

// A device context of a printer, deleted with the object.
class CPrinterDC {
public:
    // The default printer's, found the way CPrinter::OpenDefaultPrinter finds it.
    CPrinterDC() {
        CPrinter printer;
        if (printer.OpenDefaultPrinter()) m_hDC = printer.CreatePrinterDC();
    }
    explicit CPrinterDC(const CPrinter& printer, const DEVMODEA* devmode = nullptr)
        : m_hDC(printer.CreatePrinterDC(devmode)) {}
    ~CPrinterDC() { DeleteDC(); }
    CPrinterDC(const CPrinterDC&) = delete;
    CPrinterDC& operator=(const CPrinterDC&) = delete;

    void DeleteDC() {
        if (m_hDC) {
            ::DeleteDC(m_hDC);
            m_hDC = nullptr;
        }
    }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    int StartDoc(const DOCINFOA* info) { return ::StartDocA(m_hDC, info); }
    int StartPage() { return ::StartPage(m_hDC); }
    int EndPage() { return ::EndPage(m_hDC); }
    int EndDoc() { return ::EndDoc(m_hDC); }
    int AbortDoc() { return ::AbortDoc(m_hDC); }
    operator HDC() const { return m_hDC; }

    HDC m_hDC = nullptr;
};
