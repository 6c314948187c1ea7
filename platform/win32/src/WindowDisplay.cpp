// Monitors and DPI, the screen's metrics and device context, the version
// check, and the cursor.
#include <algorithm>
#include <array>
#include <limits>
#include "WindowInternal.h"
#include "win32/Errors.h"
#include "win32/Text.h"

// One screen device context serves every caller.
struct HDC__ {};

namespace win32window {
namespace {

HDC__ screenDc;
// Monitor handles are this base plus the index into the state's monitor list, so index 1 gives
// 0x4D001. They are never dereferenced, and a handle names whichever monitor currently stands at
// its index.
constexpr std::uintptr_t kMonitorBase = 0x4D000;

HMONITOR MonitorHandle(std::size_t index) { return reinterpret_cast<HMONITOR>(kMonitorBase + index); }

// Returns nullptr for a handle outside the current list, null included. The result points into the
// state's list, so use it only while the state's mutex is held.
const MonitorState* MonitorLocked(HMONITOR monitor) {
  const auto& monitors = GetState().monitors;
  const auto value = reinterpret_cast<std::uintptr_t>(monitor);
  if (value < kMonitorBase || value - kMonitorBase >= monitors.size()) return nullptr;
  return &monitors[value - kMonitorBase];
}

// Area shared by two rectangles, or 0 when they only touch. The sides are widened to 64 bits
// before multiplying, since an area can exceed 32 bits.
std::int64_t Overlap(const RECT& a, const RECT& b) {
  const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared pixel gap between two rectangles. Right and bottom are exclusive, hence the + 1: the
// point (2000, 500), as {2000, 500, 2001, 501}, lies 2000 - 1920 + 1 = 81 columns from a {0, 0,
// 1920, 1080} monitor and 0 rows, giving 6561. An axis on which they overlap adds 0.
std::int64_t DistanceSquared(const RECT& a, const RECT& b) {
  const std::int64_t dx = std::max<std::int64_t>({0, b.left - a.right + 1, a.left - b.right + 1});
  const std::int64_t dy = std::max<std::int64_t>({0, b.top - a.bottom + 1, a.top - b.bottom + 1});
  return dx * dx + dy * dy;
}

// Picks the monitor with the largest overlap. If none overlaps, flags decide between the primary,
// the nearest and nullptr. The caller must hold the state's mutex.
HMONITOR MonitorFromRectLocked(const RECT& rect, DWORD flags) {
  const auto& monitors = GetState().monitors;
  RECT r = rect;
  // An empty rectangle stands for its corner point.
  if (r.right <= r.left || r.bottom <= r.top) r = {r.left, r.top, r.left + 1, r.top + 1};
  // The list size serves as "none found"; it stays in place when every overlap is 0.
  std::size_t best = monitors.size();
  std::int64_t bestArea = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::int64_t area = Overlap(r, monitors[i].area);
    // The strict comparison lets the lower index win a tie, so a rectangle split evenly between
    // two monitors goes to the earlier one.
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (best < monitors.size()) return MonitorHandle(best);
  if (flags == MONITOR_DEFAULTTOPRIMARY) return MonitorHandle(0);
  if (flags == MONITOR_DEFAULTTONEAREST) {
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const std::int64_t d = DistanceSquared(r, monitors[i].area);
      if (d < nearest) {
        nearest = d;
        best = i;
      }
    }
    return MonitorHandle(best);
  }
  return nullptr;
}

std::u16string MonitorName(std::size_t index) { return Utf8ToUtf16("\\\\.\\DISPLAY" + std::to_string(index + 1)); }

// Only the addresses of these bytes matter: each one is a distinct handle value. The first 128
// serve cursors and the last 128 icons.
std::array<char, 256> systemCursors;
std::array<char, 31> systemBrushes;

}  // namespace

// Puts the display part of the state back to one 1920x1080 monitor, with 40 rows at the bottom
// kept out of its work area and the cursor at its centre. The clip rectangle can keep its old
// value because clearing the clipped flag stops it from being used here.
void ResetDisplay(State& s) {
  s.monitors.assign(1, MonitorState{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, USER_DEFAULT_SCREEN_DPI, MonitorName(0)});
  s.version = {};
  s.dpiFailure = S_OK;
  s.cursor = {960, 540};
  s.clipped = false;
  s.cursorCount = 0;
  s.cursorShape = nullptr;
  std::fill(std::begin(s.asyncKeys), std::end(s.asyncKeys), BYTE{0});
  s.lastClick = {};
}

// Bounding box of all monitors; the list must not be empty. Monitors at {0, 0, 1920, 1080} and
// {-1280, 0, 0, 1024} give {-1280, 0, 1920, 1080}, so left and top can be negative and the box can
// contain points that lie on no monitor.
RECT VirtualScreenLocked() {
  const auto& monitors = GetState().monitors;
  RECT r = monitors.front().area;
  for (const auto& m : monitors) {
    r.left = std::min(r.left, m.area.left);
    r.top = std::min(r.top, m.area.top);
    r.right = std::max(r.right, m.area.right);
    r.bottom = std::max(r.bottom, m.area.bottom);
  }
  return r;
}

// An unknown handle yields the list size, so compare the result with that before using it as an
// index.
std::size_t MonitorIndexLocked(HMONITOR monitor) {
  const auto& monitors = GetState().monitors;
  const auto value = reinterpret_cast<std::uintptr_t>(monitor);
  if (value < kMonitorBase || value - kMonitorBase >= monitors.size()) return monitors.size();
  return value - kMonitorBase;
}

// The nearest-monitor flag always yields a valid handle while at least one monitor exists, which
// is why the lookup is dereferenced directly.
RECT WorkAreaNearLocked(const RECT& rect) {
  return MonitorLocked(MonitorFromRectLocked(rect, MONITOR_DEFAULTTONEAREST))->work;
}

// Moves the point into the clip rectangle, or into the virtual screen when no clip is set.
void ClampCursorLocked(POINT& point) {
  State& s = GetState();
  const RECT bounds = s.clipped ? s.clip : VirtualScreenLocked();
  // The right edge is exclusive, so x = 5000 on a 1920-wide screen becomes 1919. The inner max
  // keeps the upper bound from falling below the lower one, which std::clamp requires.
  point.x = std::clamp<LONG>(point.x, bounds.left, std::max(bounds.left, bounds.right - 1));
  point.y = std::clamp<LONG>(point.y, bounds.top, std::max(bounds.top, bounds.bottom - 1));
}

// Builds the MK_ flags for a mouse message from the key table, where the high bit of an entry
// means the key is down.
WPARAM MouseKeyFlagsLocked() {
  const BYTE* keys = GetState().asyncKeys;
  WPARAM flags = 0;
  if (keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (keys[VK_XBUTTON1] & 0x80) flags |= MK_XBUTTON1;
  if (keys[VK_XBUTTON2] & 0x80) flags |= MK_XBUTTON2;
  if (keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// Appends a message to the input queue of the thread that owns the window, and wakes whoever waits
// on that queue. It fails when the window is not found, its thread has no live queue, or the queue
// is at its limit. The caller must hold the state's mutex.
bool PostInputLocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = GetState();
  auto w = FindOrFailLocked(hwnd);
  if (!w) return false;
  auto it = s.queues.find(w->thread);
  if (it == s.queues.end() || !it->second->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (it->second->input.size() >= kQueueLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  // The time and cursor position are taken at posting, so a caller that moves the cursor must
  // update the state first.
  it->second->input.push_back(MSG{hwnd, message, wParam, lParam, TickOf(Now()), s.cursor});
  it->second->wake.notify_all();
  return true;
}

}  // namespace win32window

using namespace win32window;

// --- Monitors ----------------------------------------------------------------

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  // This path runs before the lock is taken, because MonitorFromWindow locks the same mutex
  // itself.
  if (!rect) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromWindow(nullptr, flags);
  std::lock_guard lock(GetState().mutex);
  return MonitorFromRectLocked(*rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const RECT r{point.x, point.y, point.x + 1, point.y + 1};
  return MonitorFromRect(&r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  std::lock_guard lock(GetState().mutex);
  auto w = FindLocked(hwnd);
  if (!w) {
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    // Without a window, the primary monitor (also for "nearest").
    return MonitorHandle(0);
  }
  auto top = FindLocked(TopLevelLocked(hwnd));
  // A minimized top-level window is located by its restore rectangle, and so are its child
  // windows. Otherwise the window's own screen rectangle counts.
  const RECT r = top->minimized ? top->restore : ScreenRectLocked(*w);
  return MonitorFromRectLocked(r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  std::lock_guard lock(GetState().mutex);
  const MonitorState* m = MonitorLocked(monitor);
  if (!m) {
    SetLastError(ERROR_INVALID_MONITOR_HANDLE);
    return FALSE;
  }
  // The caller's cbSize tells which of the two structures was passed; only the larger one has room
  // for the device name.
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = m->area;
  info->rcWork = m->work;
  info->dwFlags = monitor == MonitorHandle(0) ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    // A long name is cut to leave one element for the terminator.
    const std::size_t n = std::min<std::size_t>(m->name.size(), CCHDEVICENAME - 1);
    std::copy_n(m->name.data(), n, ex->szDevice);
    ex->szDevice[n] = 0;
  }
  return TRUE;
}

// Collects the monitors under the lock and calls proc only after releasing it, so the callback can
// call other functions here that take the mutex. With a clip, monitors outside it are skipped and
// the rest report only the shared part: {1900, 0, 2000, 100} on a 1920-wide primary gives {1900,
// 0, 1920, 100}.
BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::pair<HMONITOR, RECT>> list;
  {
    std::lock_guard lock(GetState().mutex);
    const auto& monitors = GetState().monitors;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      RECT r = monitors[i].area;
      if (clip) {
        if (!Overlap(r, *clip)) continue;
        r = {std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
             std::min(r.bottom, clip->bottom)};
      }
      list.emplace_back(MonitorHandle(i), r);
    }
  }
  for (auto& [monitor, r] : list) {
    if (!proc(monitor, nullptr, &r, data)) break;
  }
  return TRUE;
}

HRESULT MonitorDpi(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY) {
  std::lock_guard lock(GetState().mutex);
  // A failure stored in the state takes precedence over the argument checks. On any failure the
  // output values stay untouched.
  if (FAILED(GetState().dpiFailure)) return GetState().dpiFailure;
  const MonitorState* m = MonitorLocked(monitor);
  if (!m || !dpiX || !dpiY || type < MDT_EFFECTIVE_DPI || type > MDT_RAW_DPI) return E_INVALIDARG;
  *dpiX = m->dpi;
  *dpiY = m->dpi;
  return S_OK;
}

UINT GetDpiForWindow(HWND hwnd) {
  HMONITOR monitor = nullptr;
  {
    // The lock covers only this existence check, since MonitorFromWindow takes it again. If the
    // window disappears in between, that call falls back to the primary monitor.
    std::lock_guard lock(GetState().mutex);
    if (!FindLocked(hwnd)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  std::lock_guard lock(GetState().mutex);
  const MonitorState* m = MonitorLocked(monitor);
  return m ? m->dpi : USER_DEFAULT_SCREEN_DPI;
}

// --- Screen ------------------------------------------------------------------

int GetSystemMetrics(int index) {
  std::lock_guard lock(GetState().mutex);
  const State& s = GetState();
  const RECT primary = s.monitors.front().area;
  switch (index) {
    case SM_CXSCREEN:
      return primary.right - primary.left;
    case SM_CYSCREEN:
      return primary.bottom - primary.top;
    case SM_XVIRTUALSCREEN:
      return VirtualScreenLocked().left;
    case SM_YVIRTUALSCREEN:
      return VirtualScreenLocked().top;
    case SM_CXVIRTUALSCREEN:
      return VirtualScreenLocked().right - VirtualScreenLocked().left;
    case SM_CYVIRTUALSCREEN:
      return VirtualScreenLocked().bottom - VirtualScreenLocked().top;
    case SM_CMONITORS:
      return static_cast<int>(s.monitors.size());
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
      return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
    case SM_CXPADDEDBORDER:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CYMENU:
      return 20;
    default:
      return 0;
  }
}

// Every valid window, and null for the screen, gets the same device context. Nothing is counted,
// so ReleaseDC only checks that the handle is this one.
HDC GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return &screenDc;
}

int ReleaseDC(HWND, HDC dc) { return dc == &screenDc ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
  if (dc != &screenDc) return 0;
  std::lock_guard lock(GetState().mutex);
  const MonitorState& primary = GetState().monitors.front();
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      // The system DPI is the primary monitor's.
      return static_cast<int>(primary.dpi);
    case HORZRES:
      return primary.area.right - primary.area.left;
    case VERTRES:
      return primary.area.bottom - primary.area.top;
    case BITSPIXEL:
      return 32;
    default:
      return 0;
  }
}

// The handle is the address of the index's own byte, so equal indices give equal handles. Indices
// outside 0 to 30 give nullptr.
HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= static_cast<int>(systemBrushes.size())) return nullptr;
  return reinterpret_cast<HBRUSH>(&systemBrushes[static_cast<std::size_t>(index)]);
}

// --- Version -----------------------------------------------------------------

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
  for (int bit = 0; bit < 8; ++bit) {
    if (typeMask & (1u << bit)) conditionMask |= static_cast<ULONGLONG>(condition & 7) << (bit * 3);
  }
  return conditionMask;
}

namespace {
bool Compare(ULONGLONG system, ULONGLONG wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return system == wanted;
    case VER_GREATER:
      return system > wanted;
    case VER_GREATER_EQUAL:
      return system >= wanted;
    case VER_LESS:
      return system < wanted;
    case VER_LESS_EQUAL:
      return system <= wanted;
    default:
      return false;
  }
}
}  // namespace

// Checks the arguments first, then compares the version numbers, build, platform, product type and
// suite in that order. The first mismatch skips the remaining tests and ends in
// ERROR_OLD_WIN_VERSION.
BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask) {
  // Reads back the 3-bit field that VerSetConditionMask wrote for a single type; 0 means no
  // condition was set.
  auto conditionOf = [&](DWORD type) {
    for (int bit = 0; bit < 8; ++bit) {
      if (type == (1u << bit)) return static_cast<BYTE>((conditionMask >> (bit * 3)) & 7);
    }
    return BYTE{0};
  };
  if (!info || !typeMask || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  for (int bit = 0; bit < 8; ++bit) {
    // Each requested type needs a condition; a missing one is an argument error, not a version
    // mismatch.
    if ((typeMask & (1u << bit)) && !conditionOf(1u << bit)) {
      SetLastError(ERROR_BAD_ARGUMENTS);
      return FALSE;
    }
  }
  VersionState v;
  {
    std::lock_guard lock(GetState().mutex);
    v = GetState().version;
  }
  bool ok = true;
  // Major, minor and service pack compare as one number, under the
  // condition of the most significant part asked for.
  const DWORD hierarchy[] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR};
  const ULONGLONG systemParts[] = {v.major, v.minor, v.servicePack, 0};
  const ULONGLONG wantedParts[] = {info->dwMajorVersion, info->dwMinorVersion, info->wServicePackMajor,
                                   info->wServicePackMinor};
  ULONGLONG systemValue = 0, wantedValue = 0;
  BYTE hierarchyCondition = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(typeMask & hierarchy[i])) continue;
    if (!hierarchyCondition) hierarchyCondition = conditionOf(hierarchy[i]);
    // Each requested part takes a 16-bit slot and parts not asked for take none, so four fit
    // exactly in 64 bits. System 10.0 against wanted 6.1 compares 0xA0000 with 0x60001:
    // greater-or-equal holds although minor 0 is below 1.
    systemValue = (systemValue << 16) | (systemParts[i] & 0xFFFF);
    wantedValue = (wantedValue << 16) | (wantedParts[i] & 0xFFFF);
  }
  if (hierarchyCondition) ok = Compare(systemValue, wantedValue, hierarchyCondition);
  if (ok && (typeMask & VER_BUILDNUMBER)) ok = Compare(v.build, info->dwBuildNumber, conditionOf(VER_BUILDNUMBER));
  if (ok && (typeMask & VER_PLATFORMID)) {
    ok = Compare(VER_PLATFORM_WIN32_NT, info->dwPlatformId, conditionOf(VER_PLATFORMID));
  }
  if (ok && (typeMask & VER_PRODUCT_TYPE)) {
    ok = Compare(VER_NT_WORKSTATION, info->wProductType, conditionOf(VER_PRODUCT_TYPE));
  }
  if (ok && (typeMask & VER_SUITENAME)) {
    const WORD suite = 0x0100;  // a single-user workstation
    const BYTE c = conditionOf(VER_SUITENAME);
    // With VER_OR one shared bit is enough; any other condition requires all wanted bits. A wanted
    // mask of 0x0110 therefore passes with VER_OR and fails otherwise.
    ok = c == VER_OR ? (suite & info->wSuiteMask) != 0 : (suite & info->wSuiteMask) == info->wSuiteMask;
  }
  if (!ok) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

// --- Cursor ------------------------------------------------------------------

int ShowCursor(BOOL show) {
  std::lock_guard lock(GetState().mutex);
  State& s = GetState();
  s.cursorCount += show ? 1 : -1;
  return s.cursorCount;
}

BOOL SetCursorPos(int x, int y) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  POINT target{x, y};
  ClampCursorLocked(target);
  // The comparison uses the clamped target, so pushing further against an edge posts no mouse
  // move.
  if (target.x == s.cursor.x && target.y == s.cursor.y) return TRUE;
  // Must come before the post below, which copies this position into the message.
  s.cursor = target;
  // Moving the cursor is a mouse move for the window under it.
  if (HWND under = WindowFromPointLocked(target)) {
    const POINT origin = ClientOriginLocked(*FindLocked(under));
    // Coordinates are relative to the client area and cut to 16 bits, so -5 travels as 0xFFFB and
    // has to be read back as signed. The post's result is ignored: the cursor has moved even if
    // the queue is full.
    PostInputLocked(under, WM_MOUSEMOVE, MouseKeyFlagsLocked(),
                    MAKELPARAM(static_cast<WORD>(target.x - origin.x), static_cast<WORD>(target.y - origin.y)));
  }
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(GetState().mutex);
  *point = GetState().cursor;
  return TRUE;
}

// Null removes the clip. Otherwise the rectangle is cut to the virtual screen, so the stored clip
// always covers at least one pixel.
BOOL ClipCursor(const RECT* rect) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!rect) {
    s.clipped = false;
    return TRUE;
  }
  const RECT screen = VirtualScreenLocked();
  RECT clip{std::max(rect->left, screen.left), std::max(rect->top, screen.top), std::min(rect->right, screen.right),
            std::min(rect->bottom, screen.bottom)};
  if (clip.right <= clip.left || clip.bottom <= clip.top) {
    // Outside the screen: the cursor is held at the nearest screen point.
    POINT corner{rect->left, rect->top};
    // Clears the old clip so that the clamp below works against the whole screen. On a 1920x1080
    // screen, {3000, 200, 3100, 300} gives the corner (1919, 200) and the clip {1919, 200, 1920,
    // 201}.
    s.clipped = false;
    ClampCursorLocked(corner);
    clip = {corner.x, corner.y, corner.x + 1, corner.y + 1};
  }
  s.clip = clip;
  s.clipped = true;
  // Pulls the cursor inside the new clip at once; unlike SetCursorPos, this posts no mouse move.
  ClampCursorLocked(s.cursor);
  return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(GetState().mutex);
  *rect = GetState().clipped ? GetState().clip : VirtualScreenLocked();
  return TRUE;
}

BOOL GetCursorInfo(CURSORINFO* info) {
  if (!info || info->cbSize != sizeof(CURSORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(GetState().mutex);
  const State& s = GetState();
  info->flags = s.cursorCount >= 0 ? CURSOR_SHOWING : 0;
  info->hCursor = s.cursorShape;
  info->ptScreenPos = s.cursor;
  return TRUE;
}

// Swaps the stored shape and returns the previous one, so a caller can put it back later. Null is
// stored like any other value.
HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard lock(GetState().mutex);
  HCURSOR previous = GetState().cursorShape;
  GetState().cursorShape = cursor;
  return previous;
}

namespace {
// System cursors and icons are identified by numbers from 32512 on; no
// module carries resources of its own here.
HICON SystemResource(HINSTANCE instance, LPCWSTR name, std::size_t offset) {
  const auto value = reinterpret_cast<ULONG_PTR>(name);
  if (instance || !IS_INTRESOURCE(value) || value < 32512 || value >= 32512 + 128) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HICON>(&systemCursors[offset + (value - 32512)]);
}
}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return SystemResource(instance, name, 0); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return SystemResource(instance, name, 128); }
