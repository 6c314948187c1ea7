/*
 * Declares window, message, input, monitor and clipboard calls under their Win32 names, with the
 * structures and constants they exchange. A program registers a class, creates windows of it by
 * name, then loops over GetMessageW or PeekMessageW, TranslateMessage and DispatchMessageW, which
 * hands a message to its window's WNDPROC; PostQuitMessage ends the loop. The two message
 * parameters often carry packed 16-bit halves, which the inline helpers build and split. By Win32
 * convention a structure's leading size field is filled in before the call that takes it.
 */
#pragma once
// A headless window system: window classes, windows with their message
// order, per-thread message queues, timers, keyboard and cursor state,
// monitors with DPI, and the clipboard. Nothing is drawn; a window is its
// rectangles, styles and procedure. Test control lives in win32/WindowTest.h.
#include "win32/Types.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HDC__;
using HDC = HDC__*;
using HGLOBAL = HANDLE;
using ATOM = WORD;
using SHORT = std::int16_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Signed, because a monitor left of or above the primary one has negative screen coordinates.
struct POINT {
  LONG x;
  LONG y;
};

// Right and bottom lie just outside the area, so the width is right - left: {10, 20, 110, 70} is
// 100 by 50.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, RECT*, LPARAM);

// One entry of a thread's queue. A message from PostThreadMessageW has a null hwnd, so the loop
// itself must handle it: DispatchMessageW has no window to give it to.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  // The cursor in screen coordinates when the message was posted, whereas most mouse messages
  // carry client coordinates in lParam.
  POINT pt;
};

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Extra bytes for each window, reached through non-negative indexes; a slot for a pointer takes
  // sizeof(LONG_PTR), 8 bytes in a 64-bit build.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

// What lParam points to in WM_NCCREATE and WM_CREATE. lpCreateParams is the last argument of
// CreateWindowExW, the usual way to hand an object to the window procedure, which then keeps it
// under GWLP_USERDATA.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Height comes before width and y before x, the reverse of CreateWindowExW's arguments, so
  // positional initialisation is easy to get wrong.
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// What lParam points to in WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. During the first, the
// window procedure may edit the fields to alter the move before it happens.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  // SWP_ bits; with SWP_NOMOVE set x and y mean nothing, and with SWP_NOSIZE neither do cx and cy.
  UINT flags;
};

constexpr DWORD CCHDEVICENAME = 32;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

// Derives from MONITORINFO so that its address converts to the pointer GetMonitorInfoW takes. The
// call can then tell the two apart only by cbSize: 40 bytes for the base, 104 with the device
// name.
struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
};

// Holds the values to compare against in VerifyVersionInfoW; the type mask names the fields that
// count.
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

struct CURSORINFO {
  DWORD cbSize;
  DWORD flags;
  HCURSOR hCursor;
  POINT ptScreenPos;
};

// Word packing, as the Windows macros do it.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The cast to SHORT brings back the sign: a low word of 0xFFF6 is -10, where LOWORD alone would
// give 65526.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(l))); }
// Widening to DWORD before the shift keeps a high word of 0x8000 or more out of an int's sign bit.
// MAKELPARAM(5, 7) is 0x00070005, which GET_X_LPARAM and GET_Y_LPARAM split into 5 and 7 again.
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// The result is signed, so a high word of 0x8000 or more makes it negative.
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// Signed like the coordinates: a high word of 0xFF88 is -120, one notch towards the user.
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<SHORT>(HIWORD(w)); }
constexpr WORD GET_XBUTTON_WPARAM(WPARAM w) { return HIWORD(w); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(w); }
// Carries a number in a string pointer. Such a value must not be read as text, so code that takes
// a name tests it with IS_INTRESOURCE first.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)); }
inline LPCWSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)); }
// True for values below 65536, which includes null.
constexpr bool IS_INTRESOURCE(ULONG_PTR v) { return (v >> 16) == 0; }

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Equals WS_BORDER | WS_DLGFRAME, so a test for a title bar must compare the whole mask: (style &
// WS_CAPTION) == WS_CAPTION. A plain non-zero test also accepts a window with just a border.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Comes to 0x00CF0000. WS_OVERLAPPED is zero and adds no bit, so it cannot be tested for with &.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// Without this style a quick second press arrives as another button-down message instead of a
// WM_LBUTTONDBLCLK or its like.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// The lowest int, -2147483648, which no real position or size would use, so it can ask the system
// to choose.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
// lParam packs the new client width (low word) and height (high word); wParam is one of the SIZE_
// values.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
// A request, not a fact: a window procedure may ignore it to stay open, while DefWindowProcW
// answers it by destroying the window.
constexpr UINT WM_CLOSE = 0x0010;
// Ends a message loop: GetMessageW returns 0 for it, and wParam holds the exit code given to
// PostQuitMessage.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
// Arrives before WM_CREATE. Returning 0 here makes the creation fail, whereas WM_CREATE refuses
// with -1.
constexpr UINT WM_NCCREATE = 0x0081;
// Follows WM_DESTROY as the window's last message, which makes it the place to release an object
// kept for the window.
constexpr UINT WM_NCDESTROY = 0x0082;
// Together with WM_KEYLAST a filter range for PeekMessageW and GetMessageW; it shares its value
// with WM_KEYDOWN, so one switch cannot hold both.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// Posted by TranslateMessage from a key-down message. It holds one UTF-16 unit, so a character
// above U+FFFF takes two messages.
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
// Sent in place of WM_KEYDOWN while Alt is held, and for F10.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Unlike button and move messages, this one gives the cursor in screen coordinates.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_TOUCH = 0x0240;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
// wParam holds the new DPI in both words and lParam points to a suggested window RECT.
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WA_ values sit in the low word of WM_ACTIVATE's wParam; the high word tells whether the window
// is minimised, so take LOWORD before comparing.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// The system uses the low four bits of WM_SYSCOMMAND's wParam, so mask with 0xFFF0 before
// comparing: 0xF012 then matches SC_MOVE.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;

// Mouse message key flags and buttons.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;
// A button number for the high word of the X button messages, not to be confused with MK_XBUTTON1
// (0x0020), a held-button bit in the low word.
constexpr WORD XBUTTON1 = 0x0001;
constexpr WORD XBUTTON2 = 0x0002;
// One notch. Fine-grained wheels can send less, so add the distances up: two of 60 make one notch.
constexpr int WHEEL_DELTA = 120;

// PeekMessageW removal flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// Makes the frame be worked out anew, needed after SetWindowLongPtrW has changed frame styles.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;
// Set by the system when a window is minimised, maximised or restored.
constexpr UINT SWP_STATECHANGED = 0x8000;

// A function because reinterpret_cast is not allowed in a constant expression, so the HWND_ values
// cannot be constexpr.
inline HWND HwndFromValue(LONG_PTR v) { return reinterpret_cast<HWND>(v); }
// The same as null: a null insertAfter moves the window to the top unless SWP_NOZORDER is given.
#define HWND_TOP (HwndFromValue(0))
#define HWND_BOTTOM (HwndFromValue(1))
#define HWND_TOPMOST (HwndFromValue(-1))
#define HWND_NOTOPMOST (HwndFromValue(-2))

// Window long-pointer indexes; non-negative indexes address the extra bytes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// Virtual-key codes.
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_CANCEL = 0x03;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_XBUTTON1 = 0x05;
constexpr UINT VK_XBUTTON2 = 0x06;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// Digit and letter keys have no names here; their codes are the upper-case ASCII values, such as
// 0x41 for A.
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_NUMPAD0 = 0x60;
// The digits are consecutive, so VK_NUMPAD0 + n is digit n: 0x60 + 9 is 0x69.
constexpr UINT VK_NUMPAD9 = 0x69;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SEPARATOR = 0x6C;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F12 = 0x7B;
// Function keys are consecutive too: key n is VK_F1 + n - 1, here 0x70 + 23 = 0x87.
constexpr UINT VK_F24 = 0x87;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
constexpr UINT VK_LSHIFT = 0xA0;
constexpr UINT VK_RSHIFT = 0xA1;
constexpr UINT VK_LCONTROL = 0xA2;
constexpr UINT VK_RCONTROL = 0xA3;
constexpr UINT VK_LMENU = 0xA4;
constexpr UINT VK_RMENU = 0xA5;
// Which character an OEM key types depends on the keyboard layout; use WM_CHAR for text.
constexpr UINT VK_OEM_1 = 0xBA;
constexpr UINT VK_OEM_PLUS = 0xBB;
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_2 = 0xBF;
constexpr UINT VK_OEM_3 = 0xC0;
constexpr UINT VK_OEM_4 = 0xDB;
constexpr UINT VK_OEM_5 = 0xDC;
constexpr UINT VK_OEM_6 = 0xDD;
constexpr UINT VK_OEM_7 = 0xDE;

// Monitors and DPI.
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
// The DPI of 100 % scale: 144 means 150 %, so a length of 200 becomes 200 * 144 / 96 = 300 pixels.
constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;

enum MONITOR_DPI_TYPE : int { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2, MDT_DEFAULT = MDT_EFFECTIVE_DPI };

// Device capabilities.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
// Left edge of the rectangle around all monitors. It can be negative, so add it to offsets within
// SM_CXVIRTUALSCREEN.
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXPADDEDBORDER = 92;

constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_WINDOW = 5;

// System cursors and icons (for a null instance).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_HAND MAKEINTRESOURCEW(32649)
// Has the same number as IDC_ARROW; whether LoadIconW or LoadCursorW is called decides what it
// names.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_ERROR MAKEINTRESOURCEW(32513)
#define IDI_WARNING MAKEINTRESOURCEW(32515)

constexpr DWORD CURSOR_SHOWING = 0x00000001;

// Version checks.
constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_BUILDNUMBER = 0x0000004;
constexpr DWORD VER_PLATFORMID = 0x0000008;
constexpr DWORD VER_SERVICEPACKMINOR = 0x0000010;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;
constexpr DWORD VER_SUITENAME = 0x0000040;
constexpr DWORD VER_PRODUCT_TYPE = 0x0000080;
// Comparison codes for VerSetConditionMask, distinct numbers rather than bits to combine.
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
constexpr BYTE VER_AND = 6;
constexpr BYTE VER_OR = 7;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
// Major version in the high byte and minor in the low one: 0x0603 is 6.3.
constexpr WORD _WIN32_WINNT_WINBLUE = 0x0603;

// Clipboard formats and global memory.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
// Movable and zero-filled, 0x0042. Movable memory yields a handle, so its address must come from
// GlobalLock.
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Errors of the window system.
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_INVALID_SHOWWIN_COMMAND = 1449;
constexpr DWORD ERROR_INVALID_MONITOR_HANDLE = 1461;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// Window classes.
PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* wc);
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc);

// Windows.
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
PLATFORM_API BOOL DestroyWindow(HWND window);
PLATFORM_API BOOL IsWindow(HWND window);
PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The way to reach the procedure that SetWindowLongPtrW returned when GWLP_WNDPROC was replaced.
PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the previous value, which may rightly be 0; to tell that from failure, call
// SetLastError(0) first and look at GetLastError afterwards.
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
PLATFORM_API BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
// Grows a client rectangle in place to the window rectangle around it. For an 800 by 600 client
// area pass {0, 0, 800, 600} and create the window with right - left and bottom - top, since left
// and top can turn negative.
PLATFORM_API BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// The result says whether the window was visible before, not whether the call worked.
PLATFORM_API BOOL ShowWindow(HWND window, int command);
PLATFORM_API BOOL IsWindowVisible(HWND window);
PLATFORM_API BOOL IsIconic(HWND window);
PLATFORM_API BOOL IsZoomed(HWND window);
// Left and top are 0, so right and bottom are the client size.
PLATFORM_API BOOL GetClientRect(HWND window, RECT* rect);
PLATFORM_API BOOL GetWindowRect(HWND window, RECT* rect);
PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL ClientToScreen(HWND window, POINT* point);
PLATFORM_API BOOL ScreenToClient(HWND window, POINT* point);
PLATFORM_API HWND GetParent(HWND window);
PLATFORM_API HWND WindowFromPoint(POINT point);
PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
PLATFORM_API int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
// Leaves out the terminator, so a buffer for GetWindowTextW needs one more character.
PLATFORM_API int GetWindowTextLengthW(HWND window);
PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

// Activation and keyboard focus (one input state for the process).
PLATFORM_API HWND GetActiveWindow();
PLATFORM_API HWND SetActiveWindow(HWND window);
PLATFORM_API HWND GetForegroundWindow();
PLATFORM_API BOOL SetForegroundWindow(HWND window);
PLATFORM_API HWND GetFocus();
PLATFORM_API HWND SetFocus(HWND window);

// Messages. Each thread has its own queue, made on its first use.
PLATFORM_API DWORD GetCurrentThreadId();
// Returns without waiting for the message to be handled, so whatever a parameter points to must
// outlive the call.
PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Returns the window procedure's result. For a window of another thread the caller waits until
// that thread handles the message, so two threads sending to each other need care.
PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Does not wait: FALSE means no matching message. WM_QUIT counts as a message here, so the loop
// must check for it itself.
PLATFORM_API BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Gives 0 for WM_QUIT but -1 on failure, so loop while the result is above 0.
PLATFORM_API BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
PLATFORM_API void PostQuitMessage(int exitCode);
PLATFORM_API LONG GetMessageTime();
// A packed screen point; split it with GET_X_LPARAM and GET_Y_LPARAM, as LOWORD loses the sign.
PLATFORM_API DWORD GetMessagePos();

// Timers run on the performance counter, so a replaced clock drives them.
PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
// A WM_TIMER already posted may still arrive afterwards.
PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id);
// Wraps after 2^32 ms, about 49.7 days. Unsigned subtraction stays right across the wrap: 5 -
// 0xFFFFFFFB is 10.
PLATFORM_API DWORD GetTickCount();
PLATFORM_API ULONGLONG GetTickCount64();
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Keyboard state: GetKeyState follows the messages the thread has taken
// from its queue, GetAsyncKeyState the input as it arrives.
PLATFORM_API SHORT GetKeyState(int virtualKey);
// The top bit means down, so test for a result below 0.
PLATFORM_API SHORT GetAsyncKeyState(int virtualKey);

// The cursor.
PLATFORM_API int ShowCursor(BOOL show);
PLATFORM_API BOOL SetCursorPos(int x, int y);
PLATFORM_API BOOL GetCursorPos(POINT* point);
// A null rectangle lets the cursor move freely again.
PLATFORM_API BOOL ClipCursor(const RECT* rect);
PLATFORM_API BOOL GetClipCursor(RECT* rect);
PLATFORM_API BOOL GetCursorInfo(CURSORINFO* info);
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
PLATFORM_API HBRUSH GetSysColorBrush(int index);

// Monitors, DPI and the screen.
PLATFORM_API HMONITOR MonitorFromWindow(HWND window, DWORD flags);
PLATFORM_API HMONITOR MonitorFromPoint(POINT point, DWORD flags);
PLATFORM_API HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
PLATFORM_API BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// Calls proc once per matching monitor until it returns FALSE.
PLATFORM_API BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);
PLATFORM_API UINT GetDpiForWindow(HWND window);
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);
PLATFORM_API int GetDeviceCaps(HDC dc, int index);
PLATFORM_API BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask);
// Returns the extended mask and leaves its argument alone, so feed each result into the next call,
// one for each field compared.
PLATFORM_API ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);

// What "SHCore.dll" (libSHCore.so) answers for GetDpiForMonitor. Callers
// reach it by name through the loader, as on Windows.
PLATFORM_API HRESULT MonitorDpi(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);
using GetDpiForMonitorProc = HRESULT (*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);

// The clipboard, over the shell provider's text (win32/Shell.h).
PLATFORM_API BOOL OpenClipboard(HWND owner);
PLATFORM_API BOOL CloseClipboard();
PLATFORM_API BOOL EmptyClipboard();
// The handle stays the clipboard's: copy the data before CloseClipboard and do not free it.
PLATFORM_API HANDLE GetClipboardData(UINT format);
// On success the memory belongs to the clipboard; on failure the caller still has to free it.
PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null means success; a failure returns the handle itself.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory);
PLATFORM_API LPVOID GlobalLock(HGLOBAL memory);
PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory);
// Can exceed the size asked for, so find the end of text by its terminator.
PLATFORM_API SIZE_T GlobalSize(HGLOBAL memory);
