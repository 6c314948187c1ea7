#pragma once
// Test control of the headless window system: the screen layout and DPI,
// the reported system version, user input and user actions delivered to a
// window's thread, virtual time for timers, and hooks on timer ticks.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "win32/Window.h"

namespace WindowTest {

struct Monitor {
  RECT area{0, 0, 1920, 1080};
  RECT work{0, 0, 1920, 1040};
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  std::u16string name;  // "\\.\DISPLAYn" when empty
};

// Destroys every window without messages, unregisters every class, empties
// every queue and timer, releases the clipboard and the cursor, and restores
// one 1920 x 1080 primary monitor at 96 DPI, Windows 10 and real time.
PLATFORM_API void Reset();

// Replaces the screen layout; the first monitor is the primary one. Handles
// name monitors by position in the list. Top-level windows get
// WM_DISPLAYCHANGE. An empty list is refused.
PLATFORM_API BOOL SetMonitors(const std::vector<Monitor>& monitors);
// Changes a monitor's DPI; the top-level windows on it get WM_DPICHANGED
// with their rectangle scaled by the change.
PLATFORM_API BOOL SetMonitorDpi(HMONITOR monitor, UINT dpi);
PLATFORM_API HMONITOR PrimaryMonitor();
// GetDpiForMonitor answers this failure until it is set back to S_OK.
PLATFORM_API void FailDpiQueries(HRESULT hr);
// The version VerifyVersionInfoW compares against (default 10.0.19045).
PLATFORM_API void SetSystemVersion(DWORD major, DWORD minor, DWORD build, WORD servicePack = 0);

// Input, queued for the window's thread as the hardware would queue it.
// Posted messages are retrieved before input messages, as on Windows.
// Each returns FALSE for an invalid window or a full queue.
//
// A key: generic codes for shift, control and alt carry the left key's scan
// code; VK_RCONTROL and VK_RMENU become the generic code with the extended
// bit. While alt is held (without control) keys arrive as WM_SYSKEY*;
// repeating a down gives the auto-repeat form.
PLATFORM_API BOOL PostKey(HWND window, UINT virtualKey, bool down);
// Down and up.
PLATFORM_API BOOL PressKey(HWND window, UINT virtualKey);
// WM_CHAR for each UTF-16 code unit, as an input method delivers text.
PLATFORM_API BOOL PostText(HWND window, std::u16string_view text);
// The cursor moves to the client point (clipped as ClipCursor says), and
// the window gets WM_MOUSEMOVE at the resulting client point.
PLATFORM_API BOOL PostMouseMove(HWND window, int x, int y);
// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1 or VK_XBUTTON2 at a client
// point. A second down soon after the first on a CS_DBLCLKS window is a
// double-click message.
PLATFORM_API BOOL PostMouseButton(HWND window, UINT button, bool down, int x, int y);
// WM_MOUSEWHEEL with the distance (120 per notch, negative towards the user).
PLATFORM_API BOOL PostMouseWheel(HWND window, int distance);
// Any message, queued as input.
PLATFORM_API BOOL PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// User actions, carried out on the window's thread the next time it looks
// at its queue.
PLATFORM_API BOOL UserClose(HWND window);                          // the close button: WM_SYSCOMMAND SC_CLOSE
PLATFORM_API BOOL UserCommand(HWND window, WPARAM systemCommand);  // SC_MINIMIZE, SC_RESTORE ...
PLATFORM_API BOOL UserResize(HWND window, int clientWidth, int clientHeight);
PLATFORM_API BOOL UserActivate(HWND window);
// Another application takes the foreground.
PLATFORM_API BOOL UserSwitchAway();

// Virtual time: the performance counter stands still unless advanced, Sleep
// advances it, and a thread waiting for its next timer jumps to it at once.
// A thread without timers waits for messages as usual.
PLATFORM_API void UseVirtualTime(bool on);
PLATFORM_API void AdvanceVirtualTime(DWORD milliseconds);
PLATFORM_API std::int64_t VirtualTimeNanoseconds();

// Runs the callback when the n-th WM_TIMER (counted from now, 1 for the
// next) of the window is taken from a queue; a null window counts every
// window's ticks. The callback runs on that thread before the message is
// returned, so what it posts is retrieved next. It runs once.
PLATFORM_API void RunOnTimerTick(HWND window, unsigned n, std::function<void(const MSG&)> callback);

// Another program holds the clipboard open: OpenClipboard fails.
PLATFORM_API void SetClipboardBusy(bool busy);

// The cursor's display counter (shown while it is zero or more).
PLATFORM_API int CursorDisplayCount();
// Messages waiting for a window's thread (posted and input) for the window.
PLATFORM_API std::size_t QueuedMessageCount(HWND window);

}  // namespace WindowTest
