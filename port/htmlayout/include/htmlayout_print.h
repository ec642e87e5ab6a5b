// The print engine's C++ wrapper: PrintEx owns one engine instance and routes the engine's
// notifications to virtual handlers that a derived class may replace.
#pragma once

#include "htmlayout.h"

// Turns the engine's C callbacks into calls on the object that the instance's tag points to.
template <class T>
class notification_handler {
public:
    virtual LRESULT handle_notification(UINT code, LPVOID params) {
        switch (code) {
            case HLN_LOAD_DATA:
                return handle_load_data(static_cast<NMHL_LOAD_DATA*>(params));
            default:
                return 0;
        }
    }
    // 0 without touching the record: the engine loads the resource by its own means.
    virtual LRESULT handle_load_data(NMHL_LOAD_DATA* /*record*/) { return 0; }
    virtual void handle_hyperlink_area(const RECT* /*area*/, LPCSTR /*url*/) {}
    virtual void handle_next_page(int /*position*/, int* /*extent*/) {}

    static LRESULT CALLBACK notify_callback(UINT code, LPVOID params, LPVOID tag) {
        return tag ? static_cast<T*>(tag)->handle_notification(code, params) : 0;
    }
    static void CALLBACK hyperlink_area_callback(LPVOID tag, const RECT* area, LPCSTR url) {
        if (tag) static_cast<T*>(tag)->handle_hyperlink_area(area, url);
    }
    static void CALLBACK next_page_callback(LPVOID tag, int position, int* extent) {
        if (tag) static_cast<T*>(tag)->handle_next_page(position, extent);
    }

protected:
    notification_handler() = default;
    ~notification_handler() = default;
};

class PrintEx : public notification_handler<PrintEx> {
public:
    explicit PrintEx(LPCSTR media_type) : hprint_(HTMPrintCreateInstance()) {
        if (!hprint_) return;
        HTMPrintSetTag(hprint_, this);
        HTMPrintSetCallback(hprint_, &notify_callback);
        HTMPrintSetHyperlinkAreaCallback(hprint_, &hyperlink_area_callback);
        HTMPrintSetNextPageCallback(hprint_, &next_page_callback);
        HTMPrintSetMediaType(hprint_, media_type);
    }
    ~PrintEx() {
        if (hprint_) HTMPrintDestroyInstance(hprint_);
    }
    PrintEx(const PrintEx&) = delete;
    PrintEx& operator=(const PrintEx&) = delete;

    // Null when the engine could not make an instance; such an object prints nothing.
    HPRINT instance() const { return hprint_; }

private:
    HPRINT hprint_;
};
