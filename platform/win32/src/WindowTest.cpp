// Test control of the window system: screen layout, simulated user input
// and actions, virtual time and timer-tick hooks.
#include "win32/WindowTest.h"
#include <algorithm>
#include <cstdlib>
#include "WindowInternal.h"
#include "win32/Clock.h"
#include "win32/Errors.h"
#include "win32/Text.h"

using namespace win32window;

namespace {

// The extended flag tells apart keys that share a scan code, as the two control keys do with 0x1D.
struct KeyCode {
  BYTE scan;
  bool extended;
};

// Set-1 scan codes of a US keyboard.
KeyCode ScanCodeOf(UINT vk) {
  // Scan codes run on from left to right within a row, so the position gives the code: 'E' is
  // third in its row and gets 0x12, 'S' gets 0x1F.
  static constexpr char kRow1[] = "QWERTYUIOP";
  static constexpr char kRow2[] = "ASDFGHJKL";
  static constexpr char kRow3[] = "ZXCVBNM";
  for (int i = 0; kRow1[i]; ++i) {
    if (vk == static_cast<UINT>(kRow1[i])) return {static_cast<BYTE>(0x10 + i), false};
  }
  for (int i = 0; kRow2[i]; ++i) {
    if (vk == static_cast<UINT>(kRow2[i])) return {static_cast<BYTE>(0x1E + i), false};
  }
  for (int i = 0; kRow3[i]; ++i) {
    if (vk == static_cast<UINT>(kRow3[i])) return {static_cast<BYTE>(0x2C + i), false};
  }
  // The digit row starts at 1, so '9' is 0x0A and '0' follows it with 0x0B.
  if (vk >= '1' && vk <= '9') return {static_cast<BYTE>(0x02 + (vk - '1')), false};
  if (vk == '0') return {0x0B, false};
  // Only F1 to F10 are consecutive, from 0x3B to 0x44; F11 and F12 are in the table below.
  if (vk >= VK_F1 && vk <= VK_F1 + 9) return {static_cast<BYTE>(0x3B + (vk - VK_F1)), false};
  struct Entry {
    UINT vk;
    KeyCode code;
  };
  // Numeric pad and navigation keys share codes: 0x47 is numpad 7 without the extended flag and
  // Home with it.
  static constexpr Entry kKeys[] = {
      {VK_ESCAPE, {0x01, false}},      {VK_OEM_MINUS, {0x0C, false}},   {VK_OEM_PLUS, {0x0D, false}},
      {VK_BACK, {0x0E, false}},        {VK_TAB, {0x0F, false}},         {VK_OEM_4, {0x1A, false}},
      {VK_OEM_6, {0x1B, false}},       {VK_RETURN, {0x1C, false}},      {VK_LCONTROL, {0x1D, false}},
      {VK_RCONTROL, {0x1D, true}},     {VK_OEM_1, {0x27, false}},       {VK_OEM_7, {0x28, false}},
      {VK_OEM_3, {0x29, false}},       {VK_LSHIFT, {0x2A, false}},      {VK_OEM_5, {0x2B, false}},
      {VK_OEM_COMMA, {0x33, false}},   {VK_OEM_PERIOD, {0x34, false}},  {VK_OEM_2, {0x35, false}},
      {VK_RSHIFT, {0x36, false}},      {VK_MULTIPLY, {0x37, false}},    {VK_LMENU, {0x38, false}},
      {VK_RMENU, {0x38, true}},        {VK_SPACE, {0x39, false}},       {VK_CAPITAL, {0x3A, false}},
      {VK_NUMLOCK, {0x45, false}},     {VK_SCROLL, {0x46, false}},      {VK_NUMPAD0 + 7, {0x47, false}},
      {VK_NUMPAD0 + 8, {0x48, false}}, {VK_NUMPAD0 + 9, {0x49, false}}, {VK_SUBTRACT, {0x4A, false}},
      {VK_NUMPAD0 + 4, {0x4B, false}}, {VK_NUMPAD0 + 5, {0x4C, false}}, {VK_NUMPAD0 + 6, {0x4D, false}},
      {VK_ADD, {0x4E, false}},         {VK_NUMPAD0 + 1, {0x4F, false}}, {VK_NUMPAD0 + 2, {0x50, false}},
      {VK_NUMPAD0 + 3, {0x51, false}}, {VK_NUMPAD0, {0x52, false}},     {VK_DECIMAL, {0x53, false}},
      {VK_F1 + 10, {0x57, false}},     {VK_F12, {0x58, false}},         {VK_HOME, {0x47, true}},
      {VK_UP, {0x48, true}},           {VK_PRIOR, {0x49, true}},        {VK_LEFT, {0x4B, true}},
      {VK_RIGHT, {0x4D, true}},        {VK_END, {0x4F, true}},          {VK_DOWN, {0x50, true}},
      {VK_NEXT, {0x51, true}},         {VK_INSERT, {0x52, true}},       {VK_DELETE, {0x53, true}},
      {VK_DIVIDE, {0x35, true}},       {VK_LWIN, {0x5B, true}},         {VK_RWIN, {0x5C, true}},
      {VK_APPS, {0x5D, true}},         {VK_SNAPSHOT, {0x37, true}},
  };
  for (const auto& e : kKeys) {
    if (e.vk == vk) return e.code;
  }
  // An unknown key gets scan code 0; PostKey still posts it.
  return {0, false};
}

// Follows the same rule as SetKey in the message code, but on the device state. The array has 256
// entries, so callers must pass a code below that.
void SetAsync(BYTE* keys, UINT vk, bool down) {
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= static_cast<BYTE>(~0x80);
  }
}

// Moves the cursor to a client point of the window; the point the cursor
// really reached, in client coordinates, comes back.
bool MoveCursorLocked(HWND hwnd, int x, int y, POINT& client) {
  State& s = GetState();
  auto w = FindOrFailLocked(hwnd);
  if (!w) return false;
  const POINT origin = ClientOriginLocked(*w);
  POINT screen{origin.x + x, origin.y + y};
  // The target may lie outside the area the cursor can reach. If the client origin is at x 100 and
  // the clamp stops at 1919, asking for 5000 moves the cursor to 1919 and returns 1819.
  ClampCursorLocked(screen);
  s.cursor = screen;
  client = {screen.x - origin.x, screen.y - origin.y};
  return true;
}

// Packs both coordinates as 16-bit words; a point left of the client area keeps its sign when read
// back as a signed word, -3 being 0xFFFD.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Replaces the clock and sleep functions that UseVirtualTime installs with empty ones.
void UseRealTime() {
  SetPerformanceCounterSource({});
  SetSleepHandler({});
}

}  // namespace

namespace WindowTest {

void Reset() {
  bool wasVirtual = false;
  {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    ResetWindowsLocked();
    ResetDisplay(s);
    wasVirtual = s.virtualTime;
    s.virtualTime = false;
  }
  // Done only if this module had virtual time on, so clock functions set by other code are left
  // alone.
  if (wasVirtual) UseRealTime();
  // Called after the block above has released the mutex.
  ResetClipboard();
}

// Replaces the whole list; the first monitor's size is the one reported to the windows.
BOOL SetMonitors(const std::vector<Monitor>& monitors) {
  if (monitors.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::pair<HWND, DWORD>> tops;
  LPARAM resolution = 0;
  {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.monitors.clear();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const Monitor& m = monitors[i];
      // Unnamed monitors are numbered by their place in the list, from 1, and a dpi of 0 below
      // becomes the default.
      std::u16string name = m.name.empty() ? Utf8ToUtf16("\\\\.\\DISPLAY" + std::to_string(i + 1)) : m.name;
      s.monitors.push_back(MonitorState{m.area, m.work, m.dpi ? m.dpi : USER_DEFAULT_SCREEN_DPI, std::move(name)});
    }
    const RECT primary = s.monitors.front().area;
    // Width in the low word, height in the high word: 1920 by 1080 gives 0x04380780.
    resolution =
        MAKELPARAM(static_cast<WORD>(primary.right - primary.left), static_cast<WORD>(primary.bottom - primary.top));
    // The monitor under the cursor may be gone from the new layout.
    ClampCursorLocked(s.cursor);
    // Windows and their threads are noted under the lock, and the notices are sent after it is
    // released. Each is delivered when the window's thread next looks at its queue, so the
    // handlers have not run when this function returns.
    for (HWND hwnd : s.zorder) tops.emplace_back(hwnd, FindLocked(hwnd)->thread);
  }
  for (const auto& top : tops) {
    RunLater(top.second, [hwnd = top.first, resolution] {
      Notify(hwnd, WM_DISPLAYCHANGE, 32, resolution);
      return LRESULT{0};
    });
  }
  return TRUE;
}

BOOL SetMonitorDpi(HMONITOR monitor, UINT dpi) {
  // The upper limit is eight times the default of 96, which is 768.
  if (dpi == 0 || dpi > 8 * USER_DEFAULT_SCREEN_DPI) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
  // Rejects an unknown monitor before its index is used on the list below.
  if (!GetMonitorInfoW(monitor, &info)) return FALSE;
  struct Change {
    HWND hwnd;
    DWORD thread;
    RECT suggested;
  };
  std::vector<Change> changes;
  std::vector<HWND> candidates;
  UINT old = 0;
  {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    const std::size_t index = MonitorIndexLocked(monitor);
    old = s.monitors[index].dpi;
    s.monitors[index].dpi = dpi;
    // A copy, because the calls in the loop below take the mutex themselves and so must run
    // without it.
    candidates = s.zorder;
  }
  // An unchanged value sends no messages.
  if (old == dpi) return TRUE;
  for (HWND hwnd : candidates) {
    if (MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL) != monitor) continue;
    RECT r{};
    GetWindowRect(hwnd, &r);
    // The size scales with the dpi while the top left corner stays: a window 800 wide going from
    // 96 to 144 is offered 1200. The product is formed in 64 bits, as it could overflow 32.
    const LONG w = static_cast<LONG>(static_cast<long long>(r.right - r.left) * dpi / old);
    const LONG h = static_cast<LONG>(static_cast<long long>(r.bottom - r.top) * dpi / old);
    changes.push_back({hwnd, GetWindowThreadProcessId(hwnd, nullptr), {r.left, r.top, r.left + w, r.top + h}});
  }
  for (const auto& c : changes) {
    RunLater(c.thread, [c, dpi] {
      // lParam points to this local copy, so the rectangle is valid only while the handler runs.
      // The window isn't resized here; that is left to whoever handles the message.
      RECT suggested = c.suggested;
      Notify(c.hwnd, WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)),
             reinterpret_cast<LPARAM>(&suggested));
      return LRESULT{0};
    });
  }
  return TRUE;
}

HMONITOR PrimaryMonitor() { return MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY); }

// The value stays in force until it is set again; S_OK is the starting state.
void FailDpiQueries(HRESULT hr) {
  std::lock_guard lock(GetState().mutex);
  GetState().dpiFailure = hr;
}

void SetSystemVersion(DWORD major, DWORD minor, DWORD build, WORD servicePack) {
  std::lock_guard lock(GetState().mutex);
  GetState().version = {major, minor, build, servicePack};
}

// Updates the device key state and queues the matching message. The key stays down until a call
// with down false, so later keys see it as held.
BOOL PostKey(HWND hwnd, UINT virtualKey, bool down) {
  virtualKey &= 0xFF;
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!FindLocked(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The message carries the generic code; the key state keeps the side.
  UINT generic = virtualKey;
  UINT side = virtualKey;
  // A generic modifier is taken as the left key, and a sided one also gets its generic code. For
  // all other keys both stay equal.
  switch (virtualKey) {
    case VK_SHIFT:
      side = VK_LSHIFT;
      break;
    case VK_CONTROL:
      side = VK_LCONTROL;
      break;
    case VK_MENU:
      side = VK_LMENU;
      break;
    case VK_LSHIFT:
    case VK_RSHIFT:
      generic = VK_SHIFT;
      break;
    case VK_LCONTROL:
    case VK_RCONTROL:
      generic = VK_CONTROL;
      break;
    case VK_LMENU:
    case VK_RMENU:
      generic = VK_MENU;
      break;
    default:
      break;
  }
  const KeyCode code = ScanCodeOf(side);
  BYTE* keys = s.asyncKeys;
  // Both are read before the state changes: wasDown marks auto-repeat, and altBefore lets the
  // release of alt itself still count as a system key.
  const bool wasDown = keys[side] & 0x80;
  const bool altBefore = keys[VK_MENU] & 0x80;
  SetAsync(keys, side, down);
  if (side != generic) {
    const UINT otherSide = side == VK_LSHIFT     ? VK_RSHIFT
                           : side == VK_RSHIFT   ? VK_LSHIFT
                           : side == VK_LCONTROL ? VK_RCONTROL
                           : side == VK_RCONTROL ? VK_LCONTROL
                           : side == VK_LMENU    ? VK_RMENU
                                                 : VK_LMENU;
    // The generic modifier is released only when neither side is held any more.
    SetAsync(keys, generic, down || (keys[otherSide] & 0x80));
  }
  const bool control = keys[VK_CONTROL] & 0x80;
  const bool alt = down ? (keys[VK_MENU] & 0x80) != 0 : altBefore;
  // Alt (without control, which makes AltGr) and F10 are system keys.
  const bool system = (alt && !control) || generic == VK_F10;
  const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // A repeat count of 1 with the scan code above it: pressing 'A' gives 0x001E0001, pressing the
  // right control 0x011D0001.
  DWORD bits = 1u | (static_cast<DWORD>(code.scan) << 16) | (code.extended ? 1u << 24 : 0u);
  // Bit 29 says that alt is held, so F10 on its own is a system key without it.
  if (system && alt) bits |= 1u << 29;
  if (down) {
    if (wasDown) bits |= 1u << 30;
  } else {
    // A release has both the previous-state and the transition bit set: releasing 'A' gives
    // 0xC01E0001.
    bits |= (1u << 30) | (1u << 31);
  }
  return PostInputLocked(hwnd, message, generic, static_cast<LPARAM>(bits)) ? TRUE : FALSE;
}

BOOL PressKey(HWND hwnd, UINT virtualKey) {
  // If the press can't be queued, the release is not tried. The lock is taken twice, so input from
  // another thread may fall between the two.
  return PostKey(hwnd, virtualKey, true) && PostKey(hwnd, virtualKey, false);
}

BOOL PostText(HWND hwnd, std::u16string_view text) {
  std::lock_guard lock(GetState().mutex);
  if (!FindLocked(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Characters go in directly, without key messages and without touching the key state. Each
  // UTF-16 unit is one message, so a character outside the basic plane takes two. When the queue
  // fills up, those already queued remain.
  for (WCHAR c : text) {
    if (!PostInputLocked(hwnd, WM_CHAR, c, 1)) return FALSE;
  }
  return TRUE;
}

BOOL PostMouseMove(HWND hwnd, int x, int y) {
  std::lock_guard lock(GetState().mutex);
  POINT client{};
  if (!MoveCursorLocked(hwnd, x, y, client)) return FALSE;
  // Reports the point the cursor reached, which may differ from the one asked for.
  return PostInputLocked(hwnd, WM_MOUSEMOVE, MouseKeyFlagsLocked(), PointParam(client)) ? TRUE : FALSE;
}

BOOL PostMouseButton(HWND hwnd, UINT button, bool down, int x, int y) {
  UINT downMessage = 0;
  WORD xbutton = 0;
  switch (button) {
    case VK_LBUTTON:
      downMessage = WM_LBUTTONDOWN;
      break;
    case VK_RBUTTON:
      downMessage = WM_RBUTTONDOWN;
      break;
    case VK_MBUTTON:
      downMessage = WM_MBUTTONDOWN;
      break;
    case VK_XBUTTON1:
      downMessage = WM_XBUTTONDOWN;
      xbutton = XBUTTON1;
      break;
    case VK_XBUTTON2:
      downMessage = WM_XBUTTONDOWN;
      xbutton = XBUTTON2;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto w = FindOrFailLocked(hwnd);
  if (!w) return FALSE;
  // Kept to find out whether the press also moved the cursor.
  const POINT before = s.cursor;
  POINT client{};
  MoveCursorLocked(hwnd, x, y, client);
  // A button pressed somewhere else is first a move there.
  if (before.x != s.cursor.x || before.y != s.cursor.y) {
    if (!PostInputLocked(hwnd, WM_MOUSEMOVE, MouseKeyFlagsLocked(), PointParam(client))) return FALSE;
  }
  // Changed after the extra move is queued and before the flags for the button message are read
  // below.
  SetAsync(s.asyncKeys, button, down);
  // For each button the up message follows the down message by one and the double click by two:
  // WM_LBUTTONDOWN is 0x0201, the release 0x0202 and the double click 0x0203.
  UINT message = down ? downMessage : downMessage + 1;
  if (down) {
    const std::int64_t now = Now();
    const LastClick& last = s.lastClick;
    // A double click needs a class with CS_DBLCLKS, the same window and button, at most 500 ms,
    // and at most 2 pixels of distance on each axis. The time is read from Now, so under virtual
    // time a test controls it.
    const bool again = (w->cls->desc.style & CS_DBLCLKS) && last.hwnd == hwnd && last.button == button &&
                       now - last.time <= 500 * 1000000LL && std::abs(last.point.x - s.cursor.x) <= 2 &&
                       std::abs(last.point.y - s.cursor.y) <= 2;
    if (again) {
      message = downMessage + 2;
      // Forgetting the click makes a quick third press a single click again, not a second double
      // click.
      s.lastClick = {};
    } else {
      s.lastClick = {hwnd, button, now, s.cursor};
    }
  }
  WPARAM wParam = MouseKeyFlagsLocked();
  // The X button goes into the high word, where NoteRetrievedLocked reads it.
  if (xbutton) wParam = MAKEWPARAM(static_cast<WORD>(wParam), xbutton);
  return PostInputLocked(hwnd, message, wParam, PointParam(client)) ? TRUE : FALSE;
}

BOOL PostMouseWheel(HWND hwnd, int distance) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  // The distance travels as a signed 16-bit word; -120 becomes 0xFF88.
  distance = std::clamp(distance, -32768, 32767);
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlagsLocked()), static_cast<WORD>(distance));
  // The wheel reports the cursor in screen coordinates.
  return PostInputLocked(hwnd, WM_MOUSEWHEEL, wParam, PointParam(s.cursor)) ? TRUE : FALSE;
}

// Queues the message as given. Unlike PostKey and PostMouseButton it leaves the device key state,
// the cursor and the last click unchanged.
BOOL PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(GetState().mutex);
  return PostInputLocked(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

// Goes to the posted queue, so it is retrieved ahead of simulated input that was queued earlier.
BOOL UserClose(HWND hwnd) { return PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

BOOL UserCommand(HWND hwnd, WPARAM systemCommand) { return PostMessageW(hwnd, WM_SYSCOMMAND, systemCommand, 0); }

BOOL UserResize(HWND hwnd, int clientWidth, int clientHeight) {
  DWORD thread = 0;
  RECT insets{};
  {
    std::lock_guard lock(GetState().mutex);
    auto w = FindOrFailLocked(hwnd);
    if (!w) return FALSE;
    thread = w->thread;
    insets = w->insets;
  }
  // Turns the client size into a window size, with negative values counted as 0. With insets of 8
  // left and right, a client width of 640 becomes 656.
  const int width = std::max(clientWidth, 0) + insets.left + insets.right;
  const int height = std::max(clientHeight, 0) + insets.top + insets.bottom;
  // The zeros and the null handle are placeholders, as the flags keep position, stacking and
  // activation unchanged. TRUE means that the work was accepted, not that the window has its new
  // size yet.
  return RunLater(thread,
                  [=] {
                    return static_cast<LRESULT>(SetWindowPosOnOwner(hwnd, nullptr, 0, 0, width, height,
                                                                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
                  })
             ? TRUE
             : FALSE;
}

BOOL UserActivate(HWND hwnd) {
  DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
  // A thread of 0 means that there is no such window.
  if (!thread) return FALSE;
  return RunLater(thread,
                  [hwnd] {
                    Activate(hwnd);
                    return LRESULT{0};
                  })
             ? TRUE
             : FALSE;
}

BOOL UserSwitchAway() {
  HWND active = GetActiveWindow();
  // With no active window there is nothing to leave, which counts as success.
  if (!active) return TRUE;
  DWORD thread = GetWindowThreadProcessId(active, nullptr);
  return RunLater(thread,
                  [active] {
                    Deactivate(active);
                    return LRESULT{0};
                  })
             ? TRUE
             : FALSE;
}

void UseVirtualTime(bool on) {
  bool was = false;
  {
    std::lock_guard lock(GetState().mutex);
    was = GetState().virtualTime;
  }
  // Turning virtual time on twice must not set the virtual clock again.
  if (on == was) return;
  if (on) {
    // Carry on from the present reading, so time never runs backwards.
    VirtualNow().store(Now());
    SetPerformanceCounterSource([] { return VirtualNow().load(); });
    // A sleep moves the clock on instead of blocking the thread.
    SetSleepHandler([](DWORD ms) { VirtualNow().fetch_add(static_cast<std::int64_t>(ms) * 1000000); });
  } else {
    UseRealTime();
  }
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  // Set after the clock functions are in place, so that Retrieve doesn't jump to a timer while Now
  // still reads another clock.
  s.virtualTime = on;
  // Waiting threads worked out their wait by the old clock and must look again.
  for (auto& [id, q] : s.queues) q->wake.notify_all();
}

void AdvanceVirtualTime(DWORD milliseconds) {
  // The clock moves before the threads are woken, so their next look finds the timers that have
  // become due. A jump over several periods of a timer gives one tick, as Retrieve folds the rest.
  VirtualNow().fetch_add(static_cast<std::int64_t>(milliseconds) * 1000000);
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  for (auto& [id, q] : s.queues) q->wake.notify_all();
}

std::int64_t VirtualTimeNanoseconds() { return VirtualNow().load(); }

void RunOnTimerTick(HWND hwnd, unsigned n, std::function<void(const MSG&)> callback) {
  if (!callback) return;
  std::lock_guard lock(GetState().mutex);
  // The count is at least 1 because Retrieve lowers it before comparing it with 0; a 0 would wrap
  // to a huge number. The callback runs once, on the thread that retrieves the n-th tick and
  // before that tick can be dispatched.
  GetState().tickHooks.push_back(TickHook{hwnd, std::max(n, 1u), std::move(callback)});
}

void SetClipboardBusy(bool busy) { SetClipboardBusyFlag(busy); }

int CursorDisplayCount() {
  std::lock_guard lock(GetState().mutex);
  return GetState().cursorCount;
}

std::size_t QueuedMessageCount(HWND hwnd) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto w = FindLocked(hwnd);
  if (!w) return 0;
  auto it = s.queues.find(w->thread);
  if (it == s.queues.end()) return 0;
  // Matches this window exactly, so messages for its children don't count. Sent work, due timers
  // and a pending quit request aren't in these two queues and are left out as well.
  auto mine = [&](const MSG& m) { return m.hwnd == hwnd; };
  return static_cast<std::size_t>(std::count_if(it->second->posted.begin(), it->second->posted.end(), mine) +
                                  std::count_if(it->second->input.begin(), it->second->input.end(), mine));
}

}  // namespace WindowTest
