#pragma once
// Shared state of the window system. One mutex guards all of it; window
// procedures, timer procedures and test hooks are always called with the
// mutex released, so they may call back into the system.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "win32/Window.h"

namespace win32window {

struct WindowClass {
  WNDCLASSEXW desc{};
  std::u16string name;
  std::u16string menuName;
  ATOM atom = 0;
  int windows = 0;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  HWND parent = nullptr;       // set for WS_CHILD windows
  HWND owner = nullptr;        // a top-level window's owner
  std::vector<HWND> children;  // back is on top
  DWORD thread = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  RECT rect{};     // screen coordinates, or the parent's client coordinates
  RECT insets{};   // frame widths around the client area
  RECT restore{};  // the normal rectangle while minimised or maximised
  bool minimized = false;
  bool maximized = false;
  bool maximizedBeforeMinimize = false;
  bool destroying = false;
};

struct ThreadQueue;

// Work run on a queue's thread while it retrieves messages: messages sent
// from other threads and actions of the simulated user.
struct SentItem {
  std::function<LRESULT()> work;
  bool done = false;
  LRESULT result = 0;
  std::shared_ptr<ThreadQueue> sender;  // waits for the result; null for none
};

struct ThreadQueue {
  DWORD thread = 0;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool quit = false;
  int quitCode = 0;
  BYTE keys[256] = {};  // GetKeyState: 0x80 down, 0x01 toggled
  LONG lastTime = 0;
  DWORD lastPos = 0;
  std::condition_variable wake;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  DWORD thread = 0;
  TIMERPROC proc = nullptr;
  std::int64_t period = 0;  // nanoseconds
  std::int64_t due = 0;
  std::uint64_t sequence = 0;
};

struct TickHook {
  HWND hwnd = nullptr;
  unsigned remaining = 0;
  std::function<void(const MSG&)> callback;
};

struct MonitorState {
  RECT area{};
  RECT work{};
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  std::u16string name;
};

struct VersionState {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  WORD servicePack = 0;
};

struct LastClick {
  HWND hwnd = nullptr;
  UINT button = 0;
  std::int64_t time = 0;
  POINT point{};
};

// Posted and input queues each hold at most this many messages; the
// process at most this many windows and timers, as the system's quota.
constexpr std::size_t kQueueLimit = 10000;
constexpr std::size_t kObjectLimit = 10000;
constexpr LONG kMinimizedPosition = -32000;

struct State {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::uintptr_t nextHandle = 0x10000;
  std::vector<HWND> zorder;  // top-level windows, front is on top
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::vector<Timer> timers;
  std::uint64_t nextTimerSequence = 0;
  UINT_PTR nextThreadTimerId = 1;
  std::vector<TickHook> tickHooks;
  HWND active = nullptr;
  HWND focus = nullptr;
  // Input devices.
  POINT cursor{960, 540};
  bool clipped = false;
  RECT clip{};
  int cursorCount = 0;
  HCURSOR cursorShape = nullptr;
  BYTE asyncKeys[256] = {};
  LastClick lastClick;
  // The screen.
  std::vector<MonitorState> monitors;
  VersionState version;
  HRESULT dpiFailure = S_OK;
  // Virtual time.
  bool virtualTime = false;
};

State& GetState();
std::atomic<std::int64_t>& VirtualNow();

// Performance-counter nanoseconds and the tick count in milliseconds.
std::int64_t Now();
DWORD TickOf(std::int64_t now);

// All of the following expect the state mutex held unless they take a lock.
std::shared_ptr<Window> FindLocked(HWND hwnd);
// As FindLocked, with ERROR_INVALID_WINDOW_HANDLE as the last error when there
// is no such window.
std::shared_ptr<Window> FindOrFailLocked(HWND hwnd);
std::shared_ptr<ThreadQueue> CurrentQueueLocked();
DWORD CurrentThread();
POINT ClientOriginLocked(const Window& w);
LONG ClientWidth(const Window& w);
LONG ClientHeight(const Window& w);
RECT ScreenRectLocked(const Window& w);
bool IsDescendantLocked(HWND ancestor, HWND hwnd);
HWND TopLevelLocked(HWND hwnd);
HWND WindowFromPointLocked(POINT point);
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);
// Queues a message for a thread's input; false when the queue is full.
bool PostInputLocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
WPARAM MouseKeyFlagsLocked();
void ClampCursorLocked(POINT& point);
RECT VirtualScreenLocked();
RECT WorkAreaNearLocked(const RECT& rect);
// The monitor's position in the list; the list's size for no monitor.
std::size_t MonitorIndexLocked(HMONITOR monitor);
void ResetDisplay(State& s);
void ResetClipboard();
void SetClipboardBusyFlag(bool busy);

// Runs one waiting sent item of the queue; the lock is released meanwhile.
void RunSentLocked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ThreadQueue>& queue);
// Work for a window's thread: run at once on that thread, otherwise sent
// and waited for.
LRESULT RunOnOwner(HWND hwnd, std::function<LRESULT()> work);
// Work for a thread, done the next time it looks at its queue.
bool RunLater(DWORD thread, std::function<LRESULT()> work);
// Called, with the lock free, when the calling thread finds its queue
// empty; the scripted user posts its input then. True when it posted.
bool ScriptedUserOnIdle();

// A message to the window procedure, on the window's thread. Deliver waits
// for the result; Notify does not wait for another thread's window.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Window operations on the owner's thread.
BOOL SetWindowPosOnOwner(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
void Activate(HWND hwnd);
void Deactivate(HWND hwnd);
HWND SetFocusOnOwner(HWND hwnd);

// Drops a window and its children without messages.
void RemoveSilentlyLocked(HWND hwnd);
void ResetWindowsLocked();

}  // namespace win32window
