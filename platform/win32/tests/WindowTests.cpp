// Windows: creation and destruction order, classes, long pointers and
// subclassing, geometry, showing states, activation and focus, threads.
#include <atomic>
#include <thread>
#include "WindowTestSupport.h"

namespace {

using namespace windowtest;
using Window = WindowFixture;

// The whole exchange happens inside CreateWindowExW: the hook watches it, and the checks run once
// the handle is back.
TEST_F(Window, CreationSendsItsMessagesSynchronouslyInOrder) {
  int marker = 0;
  // The structure belongs to the call in progress, so its contents are copied for later and the
  // pointers are kept just to compare their addresses.
  const CREATESTRUCTW* seen[2] = {};
  CREATESTRUCTW copies[2] = {};
  LONG_PTR userDataAtSize = 0;
  CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_NCCREATE || message == WM_CREATE) {
      // Index 0 stands for WM_NCCREATE and 1 for WM_CREATE.
      const int i = message == WM_CREATE;
      seen[i] = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      copies[i] = *seen[i];
    }
    // The game window's pattern: keep the creation parameter as user data.
    if (message == WM_CREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(seen[1]->lpCreateParams));
      // Zero lets the creation continue, whereas -1 would abort it. WM_NCCREATE is left to the
      // default procedure, which stores the title.
      return 0;
    }
    if (message == WM_SIZE) userDataAtSize = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    return std::nullopt;
  };
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW, &marker);
  ASSERT_NE(hwnd, nullptr);

  EXPECT_EQ(Messages(hwnd), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(seen[0], seen[1]) << "one CREATESTRUCTW for both messages";
  for (const auto& cs : copies) {
    EXPECT_EQ(cs.lpCreateParams, &marker);
    EXPECT_EQ(cs.x, 100);
    EXPECT_EQ(cs.y, 50);
    // The frame adds 8 on the left and right, 31 on top and 8 below: 1280 + 16 = 1296 and 720 + 39
    // = 759.
    EXPECT_EQ(cs.cx, 1296);
    EXPECT_EQ(cs.cy, 759);
    EXPECT_EQ(cs.style, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(std::u16string(cs.lpszName), u"Test");
    EXPECT_EQ(std::u16string(cs.lpszClass), u"TestWindow");
  }
  // The user data stored in WM_CREATE can already be read in WM_SIZE, before the creator has
  // received the handle.
  EXPECT_EQ(userDataAtSize, reinterpret_cast<LONG_PTR>(&marker));
  const auto size = Records(WM_SIZE).front();
  EXPECT_EQ(size.wParam, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(size.lParam), 1280);
  EXPECT_EQ(HIWORD(size.lParam), 720);
  const auto move = Records(WM_MOVE).front();
  // WM_MOVE reports the origin of the client area and not of the window: 100 + 8 = 108 and 50 + 31
  // = 81.
  EXPECT_EQ(GET_X_LPARAM(move.lParam), 108);
  EXPECT_EQ(GET_Y_LPARAM(move.lParam), 81);

  // Nothing was queued, the window is hidden, and its title came from
  // WM_NCCREATE's default processing.
  EXPECT_EQ(WindowTest::QueuedMessageCount(hwnd), 0u);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  WCHAR title[16];
  EXPECT_EQ(GetWindowTextW(hwnd, title, 16), 4);
  EXPECT_EQ(std::u16string(title), u"Test");
  RECT client{};
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 720);
}

TEST_F(Window, ShowingActivatesAndFocuses) {
  HWND hwnd = MakeWindow();
  const auto mark = LogSize();
  // The result tells whether the window was visible before the call, not whether the call worked.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW)) << "was hidden";
  EXPECT_EQ(Messages(hwnd, mark), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_ACTIVATE,
                                                     WM_SETFOCUS, WM_WINDOWPOSCHANGED}));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
  // Showing what is already shown and active says nothing more.
  const auto again = LogSize();
  EXPECT_TRUE(ShowWindow(hwnd, SW_SHOWNORMAL));
  EXPECT_TRUE(Messages(hwnd, again).empty());
}

TEST_F(Window, CloseDestroysThroughTheDefaultProcedure) {
  HWND hwnd = MakeShownWindow();
  BOOL validDuringDestroy = FALSE;
  LONG_PTR userDataDuringNcDestroy = 0;
  // A recognisable value, to show that user data can still be read in WM_NCDESTROY, the last
  // message of the window.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 42);
  CurrentHook() = [&](HWND h, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_DESTROY) validDuringDestroy = IsWindow(h);
    if (message == WM_NCDESTROY) userDataDuringNcDestroy = GetWindowLongPtrW(h, GWLP_USERDATA);
    return std::nullopt;
  };
  const auto mark = LogSize();
  EXPECT_EQ(SendMessageW(hwnd, WM_CLOSE, 0, 0), 0);
  // The window is hidden and loses activation and focus first. WM_DESTROY follows while the handle
  // is still valid, and WM_NCDESTROY comes last.
  EXPECT_EQ(Messages(hwnd, mark), (std::vector<UINT>{WM_CLOSE, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_ACTIVATE,
                                                     WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_TRUE(validDuringDestroy);
  EXPECT_EQ(userDataDuringNcDestroy, 42);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);

  // From here on the handle is stale: posting, destroying and reading through it all fail.
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Window, AProcedureThatKeepsWmCloseKeepsTheWindow) {
  HWND hwnd = MakeShownWindow();
  CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_CLOSE) return 0;
    return std::nullopt;
  };
  // The close button goes through WM_SYSCOMMAND, posted, to WM_CLOSE.
  ASSERT_TRUE(WindowTest::UserClose(hwnd));
  // The close request is only queued so far, so a mark taken now still covers everything it
  // causes.
  const auto mark = LogSize();
  Pump();
  EXPECT_EQ(Messages(hwnd, mark), (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}));
  EXPECT_TRUE(IsWindow(hwnd));

  CurrentHook() = nullptr;
  ASSERT_TRUE(WindowTest::UserClose(hwnd));
  Pump();
  EXPECT_FALSE(IsWindow(hwnd));
  const auto destroys = Messages(hwnd, mark);
  // The first mark is reused, so the list holds both attempts, and its last entry shows that the
  // second one went through to the end.
  EXPECT_EQ(destroys.back(), WM_NCDESTROY);
}

// Destroying a window removes both its posted message and its waiting key. The message of the
// other window has to survive, and the second peek shows that nothing else did.
TEST_F(Window, PostedMessagesOfADestroyedWindowAreDropped) {
  HWND hwnd = MakeWindow();
  HWND other = MakeWindow();
  PostMessageW(hwnd, WM_USER, 1, 0);
  PostMessageW(other, WM_USER, 2, 0);
  WindowTest::PostKey(hwnd, 'A', true);
  DestroyWindow(hwnd);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Window, FailedCreationsReturnNullAfterTheirMessages) {
  struct Case {
    UINT refuse;
    LRESULT answer;
    std::vector<UINT> expected;
  };
  // Refusing WM_NCCREATE skips WM_DESTROY, because WM_CREATE was not reached. Refusing WM_CREATE
  // with -1 runs both destruction messages.
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const auto& c : cases) {
    ClearLog();
    CurrentHook() = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == c.refuse) return c.answer;
      return std::nullopt;
    };
    EXPECT_EQ(MakeWindow(), nullptr);
    // No handle comes back from a failed creation, so the log is read for all windows. That is why
    // it is cleared at the start of each row.
    EXPECT_EQ(Messages(nullptr), c.expected) << c.refuse;
  }
  // The last hook refers to the loop variable, which no longer exists, so it must be removed
  // before more messages are sent.
  CurrentHook() = nullptr;
  // No window of the class is left behind.
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));

  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Window, ClassesAreRegisteredOnceByCaseInsensitiveName) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  // Differs from the name registered in SetUp by case alone.
  wc.lpszClassName = u"testwindow";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSEXW bad = wc;
  bad.lpszClassName = u"Other";
  // The structure states its own size, and a size that does not match is refused. The next attempt
  // corrects the size and drops the procedure, so that each fault is tried by itself.
  bad.cbSize = sizeof(WNDCLASSEXW) - 8;
  EXPECT_EQ(RegisterClassExW(&bad), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  bad.cbSize = sizeof wc;
  bad.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassExW(&bad), 0);

  WNDCLASSEXW info{};
  // On success the result is the atom of the class, which can stand in for its name when a window
  // is created.
  const ATOM atom = static_cast<ATOM>(GetClassInfoExW(nullptr, u"TESTWINDOW", &info));
  ASSERT_NE(atom, 0);
  EXPECT_EQ(info.style, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
  EXPECT_EQ(info.cbWndExtra, 8);
  // A class is also named by its atom.
  HWND hwnd = CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // A class stays registered while a window uses it. Once the window is destroyed it can be
  // removed, and a second removal reports that it does not exist.
  EXPECT_FALSE(UnregisterClassW(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
  EXPECT_FALSE(UnregisterClassW(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Holds the procedure that SubclassProc hands messages on to. It has to be filled from the result
// of SetWindowLongPtrW before a message other than WM_CHAR is dispatched.
WNDPROC previousProc = nullptr;
int subclassChars = 0;

// Keeps WM_CHAR to itself and forwards the rest, so characters are missing from the log while this
// procedure is installed.
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    ++subclassChars;
    return 0;
  }
  return CallWindowProcW(previousProc, hwnd, message, wParam, lParam);
}

TEST_F(Window, LongPointersAndSubclassing) {
  HWND hwnd = MakeWindow();
  // Each call returns the value it replaces: first 0, then 7.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 7), 0);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 9), 7);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 9);
  // Eight extra bytes: one pointer at offset 0 and nothing past it.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, 0, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 0), 0x1234);
  // Zero is also a legitimate stored value, so the error code is cleared first to tell a failure
  // from an empty slot.
  SetLastError(0);
  // A pointer at offset 1 would end at byte 9, past the eight extra bytes of the class.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));

  previousProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  EXPECT_EQ(previousProc, &RecordingProc);
  subclassChars = 0;
  const auto mark = LogSize();
  SendMessageW(hwnd, WM_CHAR, 'x', 0);
  SendMessageW(hwnd, WM_USER, 0, 0);
  EXPECT_EQ(subclassChars, 1);
  EXPECT_EQ(Messages(hwnd, mark), std::vector<UINT>{WM_USER}) << "only the unhandled message reaches the old procedure";
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
  // With the old procedure back in place the character goes to the log again and the counter stays
  // at 1.
  SendMessageW(hwnd, WM_CHAR, 'x', 0);
  EXPECT_EQ(subclassChars, 1);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, 0), 0) << "a window always has a procedure";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Window, AdjustWindowRectAddsTheFrame) {
  struct Case {
    DWORD style;
    DWORD exStyle;
    BOOL menu;
    RECT expected;
  };
  // Each rectangle is the client area plus its frame. A menu raises the top by another 20, from
  // -31 to -51, and the client edge adds 2 on every side, so -8 becomes -10.
  const Case cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, FALSE, {-8, -31, 1288, 728}},
      {WS_OVERLAPPEDWINDOW, 0, TRUE, {-8, -51, 1288, 728}},
      {WS_CAPTION | WS_SYSMENU, 0, FALSE, {-3, -26, 1283, 723}},
      {WS_POPUP, 0, FALSE, {0, 0, 1280, 720}},
      {WS_POPUP | WS_BORDER, 0, FALSE, {-1, -1, 1281, 721}},
      {WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE, FALSE, {-10, -33, 1290, 730}},
  };
  for (const auto& c : cases) {
    RECT r{0, 0, 1280, 720};
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
    EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
    EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
    EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
    EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
    // A window of that outer size has the client area asked for.
    if (c.menu) continue;
    // The menu row is skipped because this window has no menu. Its outer height of 779 less the 39
    // of the frame would leave a client area of 740, not 720.
    HWND hwnd = CreateWindowExW(c.exStyle, kClass, u"", c.style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                                nullptr, nullptr, nullptr);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 720);
    DestroyWindow(hwnd);
  }
  EXPECT_FALSE(AdjustWindowRect(nullptr, WS_OVERLAPPEDWINDOW, FALSE));
}

TEST_F(Window, MinimiseMaximiseAndRestoreReportTheirSizes) {
  HWND hwnd = MakeShownWindow();
  // The steps run on one window in sequence, each starting from the state the previous one left,
  // so reordering them changes the expected results. Restoring a minimised window, for instance,
  // gives the maximised size when it was maximised before.
  struct Step {
    int command;
    WPARAM kind;
    LONG width, height;
    BOOL iconic, zoomed;
  };
  // The work area of the default screen is 1920 x 1040.
  const Step steps[] = {
      {SW_MINIMIZE, SIZE_MINIMIZED, 0, 0, TRUE, FALSE},        {SW_RESTORE, SIZE_RESTORED, 1280, 720, FALSE, FALSE},
      {SW_MAXIMIZE, SIZE_MAXIMIZED, 1920, 1040, FALSE, TRUE},  {SW_MINIMIZE, SIZE_MINIMIZED, 0, 0, TRUE, FALSE},
      {SW_RESTORE, SIZE_MAXIMIZED, 1920, 1040, FALSE, TRUE},  // back to what it was before
      {SW_SHOWNORMAL, SIZE_RESTORED, 1280, 720, FALSE, FALSE},
  };
  for (const auto& step : steps) {
    const auto mark = Records(WM_SIZE).size();
    ShowWindow(hwnd, step.command);
    const auto sizes = Records(WM_SIZE);
    // Exactly one new WM_SIZE per step: a missing report and a duplicate both fail here, before
    // back() could pick up an older message.
    ASSERT_EQ(sizes.size(), mark + 1) << step.command;
    EXPECT_EQ(sizes.back().wParam, step.kind) << step.command;
    EXPECT_EQ(LOWORD(sizes.back().lParam), step.width) << step.command;
    EXPECT_EQ(HIWORD(sizes.back().lParam), step.height) << step.command;
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, step.width);
    EXPECT_EQ(client.bottom, step.height);
    EXPECT_EQ(IsIconic(hwnd), step.iconic);
    EXPECT_EQ(IsZoomed(hwnd), step.zoomed);
    // The style bit has to agree with IsIconic after each step. Both sides are reduced to a bool,
    // because the masked style is a large number.
    EXPECT_EQ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MINIMIZE) != 0, step.iconic != FALSE);
  }
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  // Minimising and maximising did not overwrite the normal position, so the window is back at
  // (100, 50).
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  EXPECT_FALSE(ShowWindow(hwnd, 99));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SHOWWIN_COMMAND);
}

TEST_F(Window, MinimisingLosesFocusAndTheUserCanRestore) {
  HWND hwnd = MakeShownWindow();
  const auto mark = LogSize();
  ASSERT_TRUE(WindowTest::UserCommand(hwnd, SC_MINIMIZE));
  // The user's command is only queued, so the window changes when this thread pumps.
  Pump();
  const auto seen = Messages(hwnd, mark);
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_KILLFOCUS), seen.end());
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(IsIconic(hwnd));
  ASSERT_TRUE(WindowTest::UserCommand(hwnd, SC_RESTORE));
  Pump();
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_EQ(GetFocus(), hwnd);
}

TEST_F(Window, SetWindowPosMovesAndResizesThroughTheNotifications) {
  HWND hwnd = MakeShownWindow();
  // The hook narrows the width and then lets default processing go on with the changed structure.
  // A width of 816 less 16 of frame gives a client width of 800, where the 1000 asked for would
  // have given 984.
  CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    // A procedure may correct the position before it is applied.
    if (message == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lParam)->cx = 816;
    return std::nullopt;
  };
  const auto mark = LogSize();
  ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 10, 20, 1000, 639, SWP_NOZORDER));
  EXPECT_EQ(Messages(hwnd, mark), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 800);
  // The height was left alone: 639 less 39 of frame is 600.
  EXPECT_EQ(client.bottom, 600);
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  // The client origin lies inside the frame: 10 + 8 = 18 and 20 + 31 = 51.
  EXPECT_EQ(p.x, 18);
  EXPECT_EQ(p.y, 51);
  ScreenToClient(hwnd, &p);
  EXPECT_EQ(p.x, 0);

  // A user's resize arrives when the window's thread next looks at its queue.
  CurrentHook() = nullptr;
  // The size given here is that of the client area, as the checks after Pump show. Until then the
  // old size is still reported.
  ASSERT_TRUE(WindowTest::UserResize(hwnd, 640, 480));
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 800);
  Pump();
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_EQ(LOWORD(Records(WM_SIZE).back().lParam), 640);
}

TEST_F(Window, ActivationMovesFocusBetweenWindows) {
  HWND first = MakeShownWindow();
  HWND second = MakeWindow();
  // Shows the second window without taking activation from the first, so that the switch below is
  // a real one.
  ShowWindow(second, SW_SHOWNOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), first);
  ClearLog();
  ASSERT_TRUE(WindowTest::UserActivate(second));
  EXPECT_TRUE(Messages(nullptr).empty()) << "nothing happens before the thread pumps";
  Pump();
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& r : Log()) order.emplace_back(r.hwnd, r.message);
  // Activation changes hands completely before the focus does. WM_ACTIVATEAPP is absent because
  // both windows belong to the same application; it appears below, when the user switches away.
  const std::vector<std::pair<HWND, UINT>> expected{
      {first, WM_ACTIVATE}, {second, WM_ACTIVATE}, {first, WM_KILLFOCUS}, {second, WM_SETFOCUS}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(LOWORD(Log()[0].wParam), WA_INACTIVE);
  EXPECT_EQ(LOWORD(Log()[1].wParam), WA_ACTIVE);
  // Both windows were created at the same place, so the point lies in each of them and the
  // stacking order decides.
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), second) << "the active window is on top";

  ClearLog();
  ASSERT_TRUE(WindowTest::UserSwitchAway());
  Pump();
  EXPECT_EQ(Messages(second), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Window, ChildrenGoWithTheirParent) {
  HWND parent = MakeShownWindow();
  HWND child =
      CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 10, 20, 200, 100, parent, nullptr, nullptr, nullptr);
  HWND grandchild =
      CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, child, nullptr, nullptr, nullptr);
  ASSERT_NE(grandchild, nullptr);
  EXPECT_EQ(GetParent(grandchild), child);
  POINT p{0, 0};
  ClientToScreen(grandchild, &p);
  // Each level adds its offset to the client origin of its parent. The children have no frame, so
  // no border is added: 108 + 10 + 5 = 123 across and 81 + 20 + 5 = 106 down.
  EXPECT_EQ(p.x, 108 + 10 + 5);
  EXPECT_EQ(p.y, 81 + 20 + 5);
  // One pixel inside the corner of the grandchild at (123, 106), where all three windows overlap,
  // and the innermost one is returned.
  EXPECT_EQ(WindowFromPoint(POINT{124, 107}), grandchild);
  // A child window needs a parent, so a null one is refused.
  EXPECT_EQ(CreateWindowExW(0, kClass, u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

  ClearLog();
  DestroyWindow(parent);
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& r : Log()) {
    if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) order.emplace_back(r.hwnd, r.message);
  }
  // WM_DESTROY travels from the parent down, while its children still exist. WM_NCDESTROY comes
  // back from the innermost window up.
  const std::vector<std::pair<HWND, UINT>> expected{{parent, WM_DESTROY},     {child, WM_DESTROY},
                                                    {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
                                                    {child, WM_NCDESTROY},    {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
}

// The worker owns a window and runs a message loop, while this thread sends to it, is refused when
// it tries to destroy it, and finally asks it to close.
TEST_F(Window, SendMessageToAnotherThreadWaitsForItsAnswer) {
  std::atomic<HWND> remote{nullptr};
  std::atomic<DWORD> remoteThread{0};
  std::atomic<DWORD> answeredOn{0};
  // Installed before the worker starts, because the hook is shared between threads without a lock.
  CurrentHook() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    // Messages sent during creation arrive before the handle is stored, so they fall through to
    // the default procedure.
    if (hwnd != remote.load()) return std::nullopt;
    if (message == WM_USER) {
      answeredOn = GetCurrentThreadId();
      return static_cast<LRESULT>(wParam * 2);
    }
    // Destruction runs on the worker, so the quit request lands in its queue and ends its loop
    // with code 5.
    if (message == WM_DESTROY) PostQuitMessage(5);
    return std::nullopt;
  };
  std::atomic<int> exitCode{-1};
  std::thread worker([&] {
    // Stored before the handle, so once the main thread sees the handle the thread id is there
    // too.
    remoteThread = GetCurrentThreadId();
    HWND hwnd = MakeWindow();
    remote = hwnd;
    MSG msg{};
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
    // A loop that ended with -1 leaves the exit code at its initial -1, which the final check
    // would catch.
    if (got == 0) exitCode = static_cast<int>(msg.wParam);
  });
  while (!remote.load()) std::this_thread::yield();
  HWND hwnd = remote.load();
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), remoteThread.load());
  // The call blocks until the worker's GetMessageW has run the hook, which doubles 21 to 42. The
  // recorded thread id shows that the answer was computed over there.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 21, 0), 42);
  EXPECT_EQ(answeredOn.load(), remoteThread.load());
  EXPECT_NE(answeredOn.load(), GetCurrentThreadId());
  // Only the owner destroys a window; others ask it to close.
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
  // The worker uses locals of this function by reference, so it must finish before they go out of
  // scope, and its exit code is final after this.
  worker.join();
  EXPECT_EQ(exitCode.load(), 5);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Window, AThreadThatEndsTakesItsWindowsAlong) {
  HWND left = nullptr;
  // The thread ends right after creating the window, without destroying it. Joining first makes
  // sure that its cleanup is over before the handle is examined.
  std::thread([&] { left = MakeWindow(); }).join();
  ASSERT_NE(left, nullptr);
  EXPECT_FALSE(IsWindow(left));
  EXPECT_EQ(SendMessageW(left, WM_USER, 0, 0), 0);
  // This would fail while a window of the class remained, so success confirms that the window is
  // really gone and not just its handle.
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
}

}  // namespace
