// The screen: DPI through "SHCore.dll" and its fallbacks, monitors, the
// version check, the cursor and mouse input, and the clipboard.
#include <cstring>
#include <thread>
#include "WindowTestSupport.h"

namespace {

using namespace windowtest;
using Display = WindowFixture;

// Asks whether major, minor and service pack together are at least those of 8.1. The service pack
// field stays 0 from the initialisation, so it excludes no 8.1 system.
bool IsWindows81OrLater() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // The constant is 0x0603: the high byte gives major 6, the low byte minor 3.
  info.dwMajorVersion = _WIN32_WINNT_WINBLUE >> 8;
  info.dwMinorVersion = _WIN32_WINNT_WINBLUE & 0xFF;
  // Each call adds the condition for one field to the mask passed in, so the result has to be fed
  // into the next call.
  ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

// The game window's way of measuring the primary monitor: GetDpiForMonitor
// from "SHCore.dll" on Windows 8.1 and later, the screen's logical pixels
// otherwise.
HRESULT MeasureDpi(UINT* dpi) {
  // A null window lies on no monitor, so the flag decides and the primary monitor is returned.
  HMONITOR primary = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
  // If the version is too old, the library does not load or the function is not found, control
  // falls through to the device context below.
  if (IsWindows81OrLater()) {
    if (HMODULE shcore = LoadLibraryW(u"SHCore.dll")) {
      if (auto query = GetProcAddressAs<GetDpiForMonitorProc>(shcore, "GetDpiForMonitor")) {
        // The query reports both axes; the vertical value is not used.
        UINT y = 0;
        return query(primary, MDT_EFFECTIVE_DPI, dpi, &y);
      }
    }
  }
  // A null window gives the device context of the whole screen, which has to be released after
  // reading.
  HDC screen = GetDC(nullptr);
  *dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  return S_OK;
}

TEST_F(Display, DpiScalesTheWindowSize) {
  struct Case {
    UINT dpi;
    DWORD major, minor;
    LONG width, height;
  };
  // Sizes are 1280 x 720 times dpi / 96: 144 gives 1.5 and 1920 x 1080, 120 gives 1.25 and 1600 x
  // 900, 192 gives 2 and 2560 x 1440. The versions send some cases through GetDpiForMonitor and
  // the others through the fallback, with the same expected result.
  const Case cases[] = {
      {96, 10, 0, 1280, 720},  {144, 10, 0, 1920, 1080},
      {120, 6, 3, 1600, 900},  {144, 6, 1, 1920, 1080},  // before 8.1: the screen's logical pixels
      {192, 6, 2, 2560, 1440},
  };
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = RecordingProc;
  wc.cbWndExtra = 8;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BACKGROUND);
  wc.lpszClassName = u"GameWindowClass";
  // The class is registered once, before the loop, and serves every case.
  ASSERT_NE(RegisterClassExW(&wc), 0);
  for (const auto& c : cases) {
    // The version has to be set before measuring, since MeasureDpi picks its path by it.
    WindowTest::SetSystemVersion(c.major, c.minor, 9600);
    ASSERT_TRUE(WindowTest::SetMonitorDpi(WindowTest::PrimaryMonitor(), c.dpi));
    UINT dpi = 0;
    ASSERT_EQ(MeasureDpi(&dpi), S_OK);
    EXPECT_EQ(dpi, c.dpi);
    const float scale = static_cast<float>(dpi) / 96.0f;
    // This is the wanted client area. AdjustWindowRect then grows it by the frame, which moves
    // left and top below zero, so the outer size is taken as a difference of edges.
    RECT r{0, 0, static_cast<LONG>(1280 * scale), static_cast<LONG>(720 * scale)};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd =
        CreateWindowExW(0, u"GameWindowClass", u"Brisqual", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    RECT client{};
    GetClientRect(hwnd, &client);
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    EXPECT_EQ(client.right, c.width) << c.dpi;
    EXPECT_EQ(client.bottom, c.height) << c.dpi;
    EXPECT_EQ(GetDpiForWindow(hwnd), c.dpi);
    // Ends the window within its own pass, so the next DPI change does not meet it.
    DestroyWindow(hwnd);
  }
}

TEST_F(Display, DpiQueriesReportFailures) {
  HMODULE shcore = LoadLibraryW(u"SHCore.dll");
  ASSERT_NE(shcore, nullptr);
  auto query = GetProcAddressAs<GetDpiForMonitorProc>(shcore, "GetDpiForMonitor");
  ASSERT_NE(query, nullptr);
  HMONITOR primary = WindowTest::PrimaryMonitor();
  UINT x = 0, y = 0;
  EXPECT_EQ(query(primary, MDT_RAW_DPI, &x, &y), S_OK);
  // No DPI has been set in this test, so this is the default of 96.
  EXPECT_EQ(x, 96u);
  EXPECT_EQ(query(primary, MDT_EFFECTIVE_DPI, nullptr, &y), E_INVALIDARG);
  // The handle is made up; the query has to reject it and not follow it.
  EXPECT_EQ(query(reinterpret_cast<HMONITOR>(0x5), MDT_EFFECTIVE_DPI, &x, &y), E_INVALIDARG);
  EXPECT_EQ(query(primary, static_cast<MONITOR_DPI_TYPE>(7), &x, &y), E_INVALIDARG);
  // The forced failure stays in force until S_OK is passed, after which the same query succeeds
  // again.
  WindowTest::FailDpiQueries(E_FAIL);
  EXPECT_EQ(query(primary, MDT_EFFECTIVE_DPI, &x, &y), E_FAIL);
  WindowTest::FailDpiQueries(S_OK);
  EXPECT_EQ(query(primary, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_FALSE(WindowTest::SetMonitorDpi(primary, 0));
}

TEST_F(Display, VersionChecksCompareMajorMinorAndServicePackTogether) {
  struct Case {
    DWORD sysMajor, sysMinor;
    WORD sysSp;
    DWORD major, minor;
    WORD sp;
    BYTE condition;
    bool expected;
  };
  // The fields are compared as one number, most significant first. 10.0 passes against 6.3 because
  // the major version settles it, although minor 0 is below 3. Against 10.1 the majors are equal,
  // so the minor decides and the check fails. With 6.3 on both sides the service pack decides.
  const Case cases[] = {
      {10, 0, 0, 6, 3, 0, VER_GREATER_EQUAL, true},
      {6, 3, 0, 6, 3, 0, VER_GREATER_EQUAL, true},
      {6, 2, 0, 6, 3, 0, VER_GREATER_EQUAL, false},
      {6, 3, 0, 6, 3, 1, VER_GREATER_EQUAL, false},
      {10, 0, 0, 10, 1, 0, VER_GREATER_EQUAL, false},
      {6, 1, 1, 6, 1, 1, VER_EQUAL, true},
      {6, 1, 0, 6, 3, 0, VER_LESS, true},
  };
  for (const auto& c : cases) {
    WindowTest::SetSystemVersion(c.sysMajor, c.sysMinor, 9600, c.sysSp);
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = c.major;
    info.dwMinorVersion = c.minor;
    info.wServicePackMajor = c.sp;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, c.condition);
    // Clears any earlier error, so the code checked below has to come from this call.
    SetLastError(0);
    EXPECT_EQ(VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE,
              c.expected)
        << c.sysMajor << "." << c.sysMinor << " vs " << c.major << "." << c.minor;
    if (!c.expected) {
      EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
    }
  }
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // The mask holds no condition for the major version. This is reported as a bad argument, not as
  // an old system.
  EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION, 0)) << "a type without a condition";
  EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
}

TEST_F(Display, MonitorsAreFoundFromWindowsRectanglesAndPoints) {
  WindowTest::Monitor primary;
  WindowTest::Monitor side;
  // The side monitor is 2560 x 1440 and begins where the primary one ends, at x = 1920. Its work
  // area is 40 pixels shorter at the bottom.
  side.area = {1920, 0, 4480, 1440};
  side.work = {1920, 0, 4480, 1400};
  side.dpi = 144;
  ASSERT_TRUE(WindowTest::SetMonitors({primary, side}));
  // An empty list is refused and changes nothing: the next check still counts two monitors.
  EXPECT_FALSE(WindowTest::SetMonitors({}));
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 4480);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);

  // The window spans x from 1800 to 2600, with 120 pixels on the primary monitor and 680 on the
  // side one.
  HWND hwnd =
      CreateWindowExW(0, kClass, u"", WS_OVERLAPPEDWINDOW, 1800, 100, 800, 600, nullptr, nullptr, nullptr, nullptr);
  // With DEFAULTTONULL no fallback monitor can stand in, so the result has to come from the
  // overlap.
  HMONITOR onSide = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL);
  ASSERT_NE(onSide, nullptr);
  EXPECT_NE(onSide, WindowTest::PrimaryMonitor()) << "most of the window is on the side monitor";
  EXPECT_EQ(GetDpiForWindow(hwnd), 144u);
  MONITORINFOEXW info{};
  // The size tells GetMonitorInfoW which structure it was given; the larger one also receives the
  // device name.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(onSide, &info));
  EXPECT_EQ(info.rcWork.bottom, 1400);
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY2");
  MONITORINFO plain{};
  plain.cbSize = sizeof plain;
  ASSERT_TRUE(GetMonitorInfoW(WindowTest::PrimaryMonitor(), &plain));
  EXPECT_EQ(plain.dwFlags, MONITORINFOF_PRIMARY);
  // 4 matches neither structure, so the call has to fail.
  plain.cbSize = 4;
  EXPECT_FALSE(GetMonitorInfoW(WindowTest::PrimaryMonitor(), &plain));
  EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(0x10), &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MONITOR_HANDLE);

  const POINT away{-500, 300};
  EXPECT_EQ(MonitorFromPoint(away, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromPoint(away, MONITOR_DEFAULTTOPRIMARY), WindowTest::PrimaryMonitor());
  // The point is beyond the right edge at 4480, and the side monitor is the closer one.
  EXPECT_EQ(MonitorFromPoint(POINT{9000, 300}, MONITOR_DEFAULTTONEAREST), onSide);
  // The rectangle covers 920 pixels of the primary monitor and 580 of the side one, so the larger
  // share wins again, this time for the primary.
  const RECT straddling{1000, 0, 2500, 100};
  EXPECT_EQ(MonitorFromRect(&straddling, MONITOR_DEFAULTTONULL), WindowTest::PrimaryMonitor());
  int count = 0;
  // The callback counts through the pointer passed as data and returns TRUE, because FALSE would
  // end the enumeration.
  EnumDisplayMonitors(
      nullptr, nullptr, [](HMONITOR, HDC, RECT*, LPARAM data) { return ++*reinterpret_cast<int*>(data), TRUE; },
      reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 2);

  // Maximised, a window fills the work area of its own monitor.
  ShowWindow(hwnd, SW_MAXIMIZE);
  RECT client{};
  GetClientRect(hwnd, &client);
  // 4480 - 1920 = 2560 wide, and 1400 high because the work area counts, not the full 1440.
  EXPECT_EQ(client.right, 2560);
  EXPECT_EQ(client.bottom, 1400);
}

TEST_F(Display, ADpiChangeIsAnnouncedToTheWindowsOnTheMonitor) {
  HWND hwnd = MakeShownWindow();
  ASSERT_TRUE(WindowTest::SetMonitorDpi(WindowTest::PrimaryMonitor(), 192));
  EXPECT_TRUE(Records(WM_DPICHANGED).empty()) << "delivered on the window's thread";
  RECT suggested{};
  // lParam points to a rectangle that belongs to the message, so the hook copies it during
  // delivery.
  CurrentHook() = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_DPICHANGED) suggested = *reinterpret_cast<const RECT*>(lParam);
    return std::nullopt;
  };
  Pump();
  const auto changes = Records(WM_DPICHANGED);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].hwnd, hwnd);
  EXPECT_EQ(LOWORD(changes[0].wParam), 192);
  // The window keeps its position, and its width doubles with the DPI, 192 / 96 = 2. The original
  // 1296 is the 1280 client pixels plus 8 of frame on either side.
  EXPECT_EQ(suggested.left, 100);
  EXPECT_EQ(suggested.right - suggested.left, 2 * 1296);
  HDC screen = GetDC(nullptr);
  // The screen's logical pixels follow the primary monitor's DPI; MeasureDpi depends on this for
  // systems before 8.1.
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 192);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(Display, CursorVisibilityPositionAndClipping) {
  // ShowCursor returns a counter that starts at 0 here. The cursor shows while the counter is 0 or
  // more, so calls have to be balanced.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  CURSORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetCursorInfo(&info));
  EXPECT_EQ(info.flags, 0u) << "hidden below zero";
  EXPECT_EQ(ShowCursor(TRUE), 0);
  GetCursorInfo(&info);
  EXPECT_EQ(info.flags, CURSOR_SHOWING);
  EXPECT_EQ(WindowTest::CursorDisplayCount(), 0);

  HWND hwnd = MakeShownWindow();
  // Moving the cursor is a mouse move for the window under it.
  POINT centre{640, 360};
  ClientToScreen(hwnd, &centre);
  ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
  POINT at{};
  GetCursorPos(&at);
  // The client area begins at 108, 81 on the screen: 640 + 108 = 748 and 360 + 81 = 441.
  EXPECT_EQ(at.x, 748);
  EXPECT_EQ(at.y, 441);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_MOUSEMOVE);
  // The message carries client coordinates, so the conversion above is undone.
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), 640);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 360);
  SetCursorPos(centre.x, centre.y);
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) << "no move, no message";

  const RECT clip{100, 100, 200, 200};
  ASSERT_TRUE(ClipCursor(&clip));
  GetCursorPos(&at);
  // Right and bottom of the clip are exclusive, so 199 is the last position inside. The cursor is
  // pulled in as soon as the clip is set, without a move.
  EXPECT_EQ(at.x, 199);
  EXPECT_EQ(at.y, 199);
  SetCursorPos(0, 150);
  GetCursorPos(&at);
  // Each axis is clamped by itself: x goes from 0 to 100, while y = 150 is already inside.
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 150);
  RECT got{};
  GetClipCursor(&got);
  EXPECT_EQ(got.right, 200);
  // Null lifts the clip; what remains is the screen, 0 to 1919 across.
  ClipCursor(nullptr);
  SetCursorPos(5000, -20);
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 1919) << "held on the screen";
  EXPECT_EQ(at.y, 0);

  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  // Repeated loads of a system cursor share one handle. It is found only with a null instance, as
  // the module itself has no such resource.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_IBEAM));
  EXPECT_EQ(LoadCursorW(GetModuleHandleW(nullptr), IDC_ARROW), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);
  // SetCursor returns the cursor it replaces.
  EXPECT_EQ(SetCursor(nullptr), arrow);
}

TEST_F(Display, MouseInputCarriesPositionsButtonsAndDoubleClicks) {
  HWND hwnd = MakeShownWindow();
  // Double clicks depend on the time between presses. The test sets the clock itself, so the speed
  // of the machine has no influence.
  WindowTest::UseVirtualTime(true);
  ASSERT_TRUE(WindowTest::PostMouseMove(hwnd, 400, 300));
  ASSERT_TRUE(WindowTest::PostMouseButton(hwnd, VK_RBUTTON, true, 400, 300));
  ASSERT_TRUE(WindowTest::PostMouseButton(hwnd, VK_RBUTTON, false, 400, 300));
  WindowTest::AdvanceVirtualTime(200);
  // 200 ms later and one pixel aside still makes a double click. The next press comes 600 ms after
  // this one, which is too late, and arrives as a plain press.
  ASSERT_TRUE(WindowTest::PostMouseButton(hwnd, VK_RBUTTON, true, 401, 300));
  ASSERT_TRUE(WindowTest::PostMouseButton(hwnd, VK_RBUTTON, false, 401, 300));
  WindowTest::AdvanceVirtualTime(600);
  ASSERT_TRUE(WindowTest::PostMouseButton(hwnd, VK_RBUTTON, true, 401, 300));
  ASSERT_TRUE(WindowTest::PostMouseButton(hwnd, VK_XBUTTON2, true, 401, 300));
  ASSERT_TRUE(WindowTest::PostMouseWheel(hwnd, -WHEEL_DELTA));
  // Taken after posting and before the pump, so the records from here on are the delivered input.
  const auto mark = LogSize();
  Pump();
  std::vector<Recorded> got(Log().begin() + static_cast<std::ptrdiff_t>(mark), Log().end());
  std::vector<UINT> messages;
  for (const auto& r : got) messages.push_back(r.message);
  // The second WM_MOUSEMOVE was not posted as such: the press at x = 401 moves the cursor from
  // 400. Presses at an unchanged position add no move.
  EXPECT_EQ(messages, (std::vector<UINT>{WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE, WM_RBUTTONDBLCLK,
                                         WM_RBUTTONUP, WM_RBUTTONDOWN, WM_XBUTTONDOWN, WM_MOUSEWHEEL}));
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 400);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 300);
  EXPECT_EQ(got[1].wParam & MK_RBUTTON, MK_RBUTTON);
  EXPECT_EQ(GET_XBUTTON_WPARAM(got[7].wParam), XBUTTON2);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[8].wParam), -120);
  // Client x 401 plus the client area's offset of 108 gives 509; the other mouse messages carry
  // client coordinates.
  EXPECT_EQ(GET_X_LPARAM(got[8].lParam), 509) << "the wheel reports screen coordinates";
  // A held button sets the top bit, which makes the returned short negative. Neither button's last
  // press was followed by a release.
  EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
  EXPECT_LT(GetAsyncKeyState(VK_XBUTTON2), 0);

  // Without CS_DBLCLKS a second click is just another press.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = u"NoDoubleClicks";
  RegisterClassExW(&wc);
  HWND plain = CreateWindowExW(0, u"NoDoubleClicks", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  for (int i = 0; i < 2; ++i) {
    WindowTest::PostMouseButton(plain, VK_LBUTTON, true, 10, 10);
    WindowTest::PostMouseButton(plain, VK_LBUTTON, false, 10, 10);
  }
  const auto before = LogSize();
  Pump();
  EXPECT_EQ(Messages(plain, before),
            (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  // Shift has a virtual key code but is no mouse button, so nothing is posted.
  EXPECT_FALSE(WindowTest::PostMouseButton(plain, VK_SHIFT, true, 0, 0));
}

TEST_F(Display, TheClipboardCarriesTheShellProvidersText) {
  // Copy: the provider receives UTF-8.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  const std::u16string text = u"h\u00E9llo \u2713";
  // The size is in bytes and includes the terminating zero, which the copy below takes along.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  // GlobalUnlock returns FALSE once the lock count reaches zero, so FALSE is the good outcome
  // here.
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  // GlobalFree returns the handle when it fails. After SetClipboardData succeeds, the caller must
  // not free the block.
  EXPECT_EQ(GlobalFree(block), block) << "the clipboard owns it now";
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(CurrentShellProvider().GetClipboardText(), "h\xC3\xA9llo \xE2\x9C\x93");

  // Paste: what the provider holds comes back as UTF-16 up to its zero.
  CurrentShellProvider().SetClipboardText("paste \xF0\x9F\x8E\xAE");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), data) << "unchanged text keeps its handle";
  const auto* pasted = static_cast<const WCHAR*>(GlobalLock(data));
  EXPECT_EQ(std::u16string(pasted), u"paste \U0001F3AE");
  // The last character takes two units, so the text has 8; with the zero that is 9 units, or 18
  // bytes.
  EXPECT_EQ(GlobalSize(data), (std::u16string(pasted).size() + 1) * sizeof(WCHAR));
  GlobalUnlock(data);
  ASSERT_TRUE(CloseClipboard());

  // Nothing to paste.
  CurrentShellProvider().SetClipboardText("");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  ASSERT_TRUE(CloseClipboard());

  // Misuse and a clipboard held elsewhere.
  SetLastError(0);
  // The clipboard was closed just above, so a second close is an error.
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  WindowTest::SetClipboardBusy(true);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(HRESULT_FROM_WIN32(GetLastError()), E_ACCESSDENIED);
  WindowTest::SetClipboardBusy(false);
  // The thread ends without closing the clipboard, and the clipboard stays open beyond the
  // thread's life. Joining first makes sure it is held before the next attempt.
  std::thread([] { ASSERT_TRUE(OpenClipboard(nullptr)); }).join();
  EXPECT_FALSE(OpenClipboard(nullptr)) << "another thread left it open";
  // Reset also releases the clipboard the ended thread was holding, so opening works again.
  WindowTest::Reset();
  EXPECT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
  // The value did not come from GlobalAlloc; it has to be rejected with an error and not
  // dereferenced.
  EXPECT_EQ(GlobalLock(reinterpret_cast<HGLOBAL>(0x1234)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
