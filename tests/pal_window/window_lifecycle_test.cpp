// Window classes and the life of a window: creation, the default procedure, destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "tests/pal_window/recording_window.h"

namespace {

TEST(WindowClass, RegistrationRefusesDuplicatesAndBadInput) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "pal_duplicate";
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // The background is the system colour index plus one, stored as a brush handle; the test
    // checks only that it reads back unchanged.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    ATOM atom = RegisterClassExA(&wc);
    ASSERT_NE(atom, 0);

    WNDCLASSEXA back{};
    // The lookup uses an all-capital spelling, so class names must match without regard to case.
    ASSERT_TRUE(GetClassInfoExA(nullptr, "PAL_DUPLICATE", &back));
    EXPECT_EQ(back.hIcon, wc.hIcon);
    EXPECT_EQ(back.hCursor, wc.hCursor);
    EXPECT_EQ(back.hbrBackground, wc.hbrBackground);
    EXPECT_EQ(back.style, wc.style);

    struct Case {
        const char* name;
        void (*spoil)(WNDCLASSEXA*);
        DWORD error;
    };
    // Each case copies the valid class and spoils one field. cbSize 12 is not the size of the
    // structure, and an atom in place of a name is refused at registration.
    const Case cases[] = {
        {"same name", [](WNDCLASSEXA*) {}, ERROR_CLASS_ALREADY_EXISTS},
        {"same name, other case", [](WNDCLASSEXA* c) { c->lpszClassName = "Pal_Duplicate"; },
         ERROR_CLASS_ALREADY_EXISTS},
        {"wrong size", [](WNDCLASSEXA* c) { c->cbSize = 12; }, ERROR_INVALID_PARAMETER},
        {"no procedure", [](WNDCLASSEXA* c) { c->lpfnWndProc = nullptr; }, ERROR_INVALID_PARAMETER},
        {"empty name", [](WNDCLASSEXA* c) { c->lpszClassName = ""; }, ERROR_INVALID_PARAMETER},
        {"atom for a name", [](WNDCLASSEXA* c) { c->lpszClassName = MAKEINTATOM(5); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        WNDCLASSEXA bad = wc;
        c.spoil(&bad);
        // Clearing the error first makes sure the error checked comes from this call.
        SetLastError(0);
        EXPECT_EQ(RegisterClassExA(&bad), 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    // A class is found by its atom as well as by its name.
    HWND w = CreateWindowExA(0, MAKEINTATOM(atom), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             nullptr, nullptr);
    // The window is created by the atom that registration returned, not by the name.
    EXPECT_NE(w, nullptr);
    SetLastError(0);
    // While a window of the class exists, UnregisterClassA fails with ERROR_CLASS_HAS_WINDOWS;
    // once the window is destroyed it succeeds, and the name can be registered again.
    EXPECT_FALSE(UnregisterClassA("pal_duplicate", nullptr)) << "a window still has it";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("pal_duplicate", nullptr));
    EXPECT_NE(RegisterClassExA(&wc), 0) << "free again";
}

TEST(WindowLifecycle, CreationSendsItsMessagesWithTheCreationData) {
    Recorder recorder;
    CREATESTRUCTA seen{};
    std::string seen_name, seen_class;
    recorder.react = [&](HWND, UINT message, WPARAM, LPARAM lparam, LRESULT*) {
        if (message == WM_CREATE) {
            // The structure is copied, and its name and class are copied into strings inside the
            // handler, so the later checks do not depend on its pointers.
            seen = *reinterpret_cast<CREATESTRUCTA*>(lparam);
            seen_name = seen.lpszName;
            seen_class = seen.lpszClass;
        }
        return false;
    };
    // The last argument becomes lpCreateParams, which is checked below to be &recorder.
    HWND w = CreateWindowExA(0, recording_class(), "标题", WS_POPUP | WS_BORDER | WS_VISIBLE, 30,
                             40, 300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), &recorder);
    ASSERT_NE(w, nullptr);
    // WM_SIZE, WM_MOVE and WM_SHOWWINDOW follow creation because the style includes WS_VISIBLE.
    EXPECT_EQ(recorder.messages(w),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    EXPECT_EQ(seen.lpCreateParams, &recorder);
    EXPECT_EQ(seen.x, 30);
    EXPECT_EQ(seen.y, 40);
    EXPECT_EQ(seen.cx, 300);
    EXPECT_EQ(seen.cy, 200);
    EXPECT_EQ(static_cast<DWORD>(seen.style), WS_POPUP | WS_BORDER | WS_VISIBLE);
    EXPECT_EQ(seen_name, "标题");
    EXPECT_EQ(seen_class, recording_class());
    // The first WM_SIZE and WM_MOVE carry the client area: inside a one-pixel border.
    Seen size = recorder.of(WM_SIZE).at(0);
    // 300 - 2 = 298 and 200 - 2 = 198: a one-pixel border on each side.
    EXPECT_EQ(LOWORD(size.lparam), 298);
    EXPECT_EQ(HIWORD(size.lparam), 198);
    Seen move = recorder.of(WM_MOVE).at(0);
    // The client origin is one pixel inside the 30,40 corner.
    EXPECT_EQ(GET_X_LPARAM(move.lparam), 31);
    EXPECT_EQ(GET_Y_LPARAM(move.lparam), 41);
    EXPECT_TRUE(IsWindowVisible(w));

    char text[16];
    // The count is in bytes, so it is compared with strlen of the title, and the 16-byte buffer
    // has room for all of it.
    EXPECT_EQ(GetWindowTextA(w, text, sizeof(text)), static_cast<int>(std::strlen("标题")));
    EXPECT_STREQ(text, "标题");
    DestroyWindow(w);
}

TEST(WindowLifecycle, ACreateThatAnswersMinusOneLeavesNoWindow) {
    Recorder recorder;
    // With create_result set to -1, WM_CREATE answers -1, which makes CreateWindowExA fail.
    recorder.create_result = -1;
    HWND w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    EXPECT_EQ(w, nullptr);
    ASSERT_FALSE(recorder.all().empty());
    // The window did exist for a while; its handle comes from the first recorded message, and it
    // must have had WM_DESTROY and WM_NCDESTROY before it was freed.
    HWND made = recorder.all().front().window;
    EXPECT_EQ(recorder.messages(made),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(made));
}

TEST(WindowLifecycle, CreationRefusals) {
    Recorder recorder;
    // gone's handle is kept after destruction to serve as an invalid parent.
    HWND gone = make_window(&recorder, WS_POPUP, 0, 0, 1, 1);
    DestroyWindow(gone);
    struct Case {
        const char* name;
        const char* window_class;
        DWORD style;
        HWND parent;
        DWORD error;
    };
    // Each case fails creation with its own error code: an unknown class, a child with no parent,
    // or a destroyed parent.
    const Case cases[] = {
        {"unknown class", "pal_no_such_class", WS_POPUP, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent", recording_class(), WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
        {"parent destroyed", recording_class(), WS_CHILD, gone, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateWindowExA(0, c.window_class, "", c.style, 0, 0, 1, 1, c.parent, nullptr,
                                  nullptr, &recorder),
                  nullptr)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST(WindowLifecycle, DestroyTakesTheChildrenAlongParentFirstThenChildrenFirst) {
    Recorder recorder;
    HWND top = make_window(&recorder, WS_POPUP, 0, 0, 100, 100);
    HWND child = make_window(&recorder, WS_CHILD, 0, 0, 50, 50, top);
    HWND grandchild = make_window(&recorder, WS_CHILD, 0, 0, 20, 20, child);
    // A popup created with child as its parent is owned by top, the top-level window above child,
    // and not by child.
    HWND owned = make_window(&recorder, WS_POPUP, 0, 0, 10, 10, child);
    ASSERT_TRUE(grandchild && owned);
    EXPECT_EQ(GetParent(owned), top) << "a popup is owned by the top-level window above";
    bool child_alive_in_parents_destroy = false;
    HWND late = nullptr;
    // Inside top's WM_DESTROY, the child must still exist, and an attempt to give top a new child
    // must fail.
    recorder.react = [&](HWND w, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (w == top && message == WM_DESTROY) {
            child_alive_in_parents_destroy = IsWindow(child);
            late = CreateWindowExA(0, recording_class(), "", WS_CHILD, 0, 0, 1, 1, top, nullptr,
                                   nullptr, nullptr);
        }
        return false;
    };
    recorder.clear();
    // The expected order: the owned popup is destroyed completely first. Then WM_DESTROY goes down
    // from top to grandchild, and WM_NCDESTROY comes back up from grandchild to top.
    ASSERT_TRUE(DestroyWindow(top));

    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen& s : recorder.all()) {
        // Only the two destruction messages are kept; anything else sent during the teardown is
        // ignored.
        if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) {
            order.emplace_back(s.window, s.message);
        }
    }
    const std::vector<std::pair<HWND, UINT>> expected{
        {owned, WM_DESTROY},   {owned, WM_NCDESTROY},    {top, WM_DESTROY},
        {child, WM_DESTROY},   {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
        {child, WM_NCDESTROY}, {top, WM_NCDESTROY},
    };
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(child_alive_in_parents_destroy);
    EXPECT_EQ(late, nullptr) << "no new child for a window on its way out";
    for (HWND h : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
    // A second DestroyWindow on the same handle fails.
    EXPECT_FALSE(DestroyWindow(top)) << "only once";
}

TEST(WindowLifecycle, CloseGoesThroughTheDefaultProcedureToDestruction) {
    Recorder recorder;
    HWND w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    recorder.clear();
    // The default procedure answers WM_CLOSE by destroying the window, and SendMessageA returns 0.
    EXPECT_EQ(SendMessageA(w, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(recorder.messages(w), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(w));

    HWND by_menu = make_window(&recorder, WS_POPUP | WS_SYSMENU, 0, 0, 10, 10);
    // The system menu's SC_CLOSE command closes the window the same way.
    SendMessageA(by_menu, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(by_menu));
}

TEST(WindowLifecycle, OnlyTheOwningThreadDestroys) {
    Recorder recorder;
    HWND w = make_window(&recorder, WS_POPUP, 0, 0, 10, 10);
    BOOL result = TRUE;
    DWORD error = 0;
    // Another thread may not destroy the window: the call fails with ERROR_ACCESS_DENIED and the
    // window survives, so the test thread destroys it afterwards.
    std::thread([&] {
        result = DestroyWindow(w);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(w));
    DestroyWindow(w);
}

TEST(WindowLifecycle, FamilyFieldsAndText) {
    Recorder recorder;
    HWND top = make_window(&recorder, WS_POPUP, 0, 0, 100, 100);
    HWND child = make_window(&recorder, WS_CHILD, 0, 0, 50, 50, top);
    HWND grandchild = make_window(&recorder, WS_CHILD, 0, 0, 20, 20, child);
    // An overlapped window given top as parent is owned by top; GetParent returns nullptr for it,
    // while GA_ROOTOWNER still finds top.
    HWND overlapped_owned = make_window(&recorder, WS_OVERLAPPED, 0, 0, 10, 10, top);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetParent(grandchild), child);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetParent(overlapped_owned), nullptr) << "only popups answer with their owner";
    EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(top, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(overlapped_owned, GA_ROOTOWNER), top);
    EXPECT_TRUE(IsChild(top, grandchild));
    EXPECT_FALSE(IsChild(grandchild, top));
    SetLastError(0);
    // Making top a child of its own grandchild is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SetParent(top, grandchild), nullptr) << "nothing goes below itself";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // SetParent returns the old parent; grandchild is now top-level and is its own root.
    EXPECT_EQ(SetParent(grandchild, nullptr), child);
    EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), grandchild);

    // The returned previous value is &recorder, so make_window had stored the recorder in
    // GWLP_USERDATA; the next line restores it.
    EXPECT_EQ(SetWindowLongPtrA(top, GWLP_USERDATA, 1234), reinterpret_cast<LONG_PTR>(&recorder));
    EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), 1234);
    SetWindowLongPtrA(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
    EXPECT_TRUE(GetWindowLongPtrA(top, GWL_STYLE) & WS_POPUP);
    // Only WS_OVERLAPPED was asked for, yet the stored style includes WS_CAPTION.
    EXPECT_TRUE(GetWindowLongPtrA(overlapped_owned, GWL_STYLE) & WS_CAPTION)
        << "an overlapped window always has a caption";

    ASSERT_TRUE(SetWindowTextA(top, "abcdef"));
    EXPECT_EQ(GetWindowTextLengthA(top), 6);
    char small[4];
    // A 4-byte buffer holds 3 characters and the terminator, and the return value is the 3 bytes
    // copied.
    EXPECT_EQ(GetWindowTextA(top, small, sizeof(small)), 3);
    EXPECT_STREQ(small, "abc");
    // Only one WM_SETTEXT is expected, since only one SetWindowTextA call has run so far.
    EXPECT_EQ(recorder.of(WM_SETTEXT).size(), 1u) << "the procedure sees the new text";
    // "调试" in GBK: a cut never leaves half a character.
    ASSERT_TRUE(SetWindowTextA(top, "\xb5\xf7\xca\xd4"));
    // The four bytes are two two-byte characters. Only 3 bytes fit, so the copy stops after the
    // first character: 2 bytes.
    EXPECT_EQ(GetWindowTextA(top, small, sizeof(small)), 2);
    EXPECT_STREQ(small, "\xb5\xf7");
    DestroyWindow(top);
    // grandchild was detached from the family, so destroying top leaves it alive, and it must be
    // destroyed separately.
    DestroyWindow(grandchild);
}

}  // namespace
