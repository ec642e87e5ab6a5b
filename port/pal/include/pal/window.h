// Window classes, windows, their geometry and the screen.
//
// A window here is bookkeeping with Win32's rules: class, procedure, styles, parent, text,
// rectangles, visibility, show state. It has no X window and draws nothing; the Chromium window
// that shows a browser stands for its top-level window on screen, and the CEF stand-in follows a
// window through pal_watch_window.
//
// - Frames follow the classic metrics (GetSystemMetrics): WS_THICKFRAME takes SM_CXSIZEFRAME,
//   else WS_DLGFRAME (so WS_CAPTION) SM_CXFIXEDFRAME, else WS_BORDER SM_CXBORDER;
//   WS_EX_CLIENTEDGE adds SM_CXEDGE; a full WS_CAPTION adds SM_CYCAPTION on top. The client
//   rectangle is what is left inside.
// - A window belongs to the thread that created it: its procedure only ever runs there. Changes
//   made from another thread take effect at once, and their messages (WM_SIZE, WM_MOVE, ...) and
//   watch callbacks are delivered on the owner thread in its loop. DestroyWindow is refused from
//   another thread (ERROR_ACCESS_DENIED), as on Windows.
// - Window handles are never reused, so a stale handle never names a newer window.
// - Z-order is not kept: nothing here reads it. SWP_NOZORDER and the insert-after window are
//   accepted and have no effect.
// - A minimised top-level window sits at (-32000, -32000), 160 by 28, as on Windows.
// - The screen is the X display's default screen when DISPLAY names one that answers, its work
//   area the root window's _NET_WORKAREA (else the whole screen); otherwise a virtual screen of
//   1920 by 1080 pixels whose work area is the whole screen. There is one monitor.
#pragma once

#include <functional>

#include "pal/message_queue.h"
#include "pal/process.h"
#include "pal/types.h"

#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CLASS_DOES_NOT_EXIST
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif

typedef WORD ATOM;
#define MAKEINTATOM(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_NOCLOSE 0x0200
#define CS_GLOBALCLASS 0x4000

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

// Extended window styles.
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)

#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// Window fields (GetWindowLongPtrA).
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

// SetWindowPos.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define HWND_MESSAGE (reinterpret_cast<HWND>(-3))
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

#define SW_FORCEMINIMIZE 11

// GetAncestor.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// System colours (a brush is COLOR_x + 1).
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_BTNFACE 15

// GetSystemMetrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

// Monitors.
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

typedef struct tagWNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA, *PWNDCLASSEXA, *LPWNDCLASSEXA;

typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagMONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

// Classes. Names compare without letter case; the instance handle does not take part (the
// program is one module). A name given as an atom (MAKEINTATOM) is looked up by atom.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR class_name, LPWNDCLASSEXA wc);

// Creation sends WM_NCCREATE, WM_CREATE (with the CREATESTRUCTA; -1 destroys the window and
// gives NULL), WM_SIZE and WM_MOVE, then WM_SHOWWINDOW when WS_VISIBLE is given. CW_USEDEFAULT
// places an overlapped window on a cascade inside the work area and sizes it to three quarters
// of the work area; for popup and child windows it means 0, as on Windows.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// WM_DESTROY goes to the window, then to its children and owned windows; WM_NCDESTROY to the
// children first. Messages posted to the window and not yet taken are dropped, WM_QUIT aside.
BOOL DestroyWindow(HWND window);
// WM_CLOSE destroys the window; WM_NCHITTEST answers from the frame; WM_SYSCOMMAND carries out
// SC_CLOSE, SC_MINIMIZE, SC_MAXIMIZE and SC_RESTORE; WM_NCCREATE says TRUE.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsZoomed(HWND window);
BOOL IsIconic(HWND window);
BOOL IsChild(HWND parent, HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id);

// Text is narrow (GBK), kept as given; GetWindowTextA cuts it as LoadStringA does.
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int max_count);
int GetWindowTextLengthA(HWND window);

LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

HWND GetParent(HWND window);
HWND SetParent(HWND child, HWND new_parent);
HWND GetAncestor(HWND window, UINT flags);

// Geometry. Window rectangles are in screen coordinates, client rectangles start at (0, 0).
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
// x and y are in the parent's client coordinates for a child, screen coordinates otherwise.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// A batch is carried out in order by EndDeferWindowPos. A DeferWindowPos that fails frees the
// batch and gives NULL, as on Windows.
HDWP BeginDeferWindowPos(int num_windows);
HDWP DeferWindowPos(HDWP batch, HWND window, HWND insert_after, int x, int y, int cx, int cy,
                    UINT flags);
BOOL EndDeferWindowPos(HDWP batch);

int GetSystemMetrics(int index);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);

// Not Win32: lets the CEF stand-in carry a window onto the Chromium window that shows it.
// watcher(window) runs on the window's thread after any change of the window's position, size,
// visibility or show state, or of one of its ancestors' (so whenever its screen rectangle or
// IsWindowVisible may have changed), and once more when the window is destroyed, by which time
// IsWindow(window) is FALSE; the watch then ends by itself. The result names the watch for
// pal_unwatch_window (which may be called from inside the watcher); 0 when the window does not
// exist.
typedef unsigned long pal_watch_id;
pal_watch_id pal_watch_window(HWND window, std::function<void(HWND window)> watcher);
void pal_unwatch_window(pal_watch_id watch);

// Not Win32: lets the CEF stand-in show a top-level window through a window of another program
// on the X display (Chromium's window for a browser), where the window manager, its taskbar and
// tools like xdotool read a window's name, class and size limits. The X window is the top-level
// window of process pid whose class hint's name holds marker; it is looked for in the
// background for up to 10 seconds. Once found, and as long as both windows live, it carries the
// window's caption as its name, the window's class name as its class and, for a window without
// a sizing frame (WS_THICKFRAME), the window's size as both its smallest and its largest, and it
// gets them back whenever its own program writes over them. The result names the showing for
// pal_stop_showing; 0 without an X display, or when window does not exist.
typedef unsigned long pal_screen_id;
pal_screen_id pal_show_on_screen(HWND window, long pid, const char* marker);
void pal_stop_showing(pal_screen_id id);
