/*
 * Lets a test compare which messages a window received and in what order. Each message is logged
 * first, then offered to the current hook, and passed to DefWindowProcW if the hook gives no
 * answer. Tests usually note the log size, act, and read from that mark on. Log and hook are
 * shared by all threads; a mutex guards the log but not the hook, so a hook must be set before
 * other threads dispatch.
 */
#pragma once
// A window class whose procedure records every message, with an optional
// hook that answers some of them, and a fixture that starts each test from
// a clean window system.
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include "win32/Errors.h"
#include "win32/Loader.h"
#include "win32/Shell.h"
#include "win32/Window.h"
#include "win32/WindowTest.h"

namespace windowtest {

struct Recorded {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

// The returned reference does no locking itself: hold LogLock, or read it while no other thread is
// recording.
inline std::vector<Recorded>& Log() {
  static std::vector<Recorded> log;
  return log;
}

using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
inline Hook& CurrentHook() {
  static Hook hook;
  return hook;
}

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    // The lock ends with this block because the hook and the default procedure can send further
    // messages, which enter this function again on the same thread. Holding a plain mutex across
    // that would deadlock.
    std::lock_guard lock(LogLock());
    Log().push_back({hwnd, message, wParam, lParam});
  }
  if (CurrentHook()) {
    if (auto result = CurrentHook()(hwnd, message, wParam, lParam)) return *result;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The messages recorded for a window, in order, optionally from an index on.
inline std::vector<UINT> Messages(HWND hwnd, std::size_t from = 0) {
  std::lock_guard lock(LogLock());
  std::vector<UINT> out;
  for (std::size_t i = from; i < Log().size(); ++i) {
    if (!hwnd || Log()[i].hwnd == hwnd) out.push_back(Log()[i].message);
  }
  return out;
}

inline std::vector<Recorded> Records(UINT message) {
  std::lock_guard lock(LogLock());
  std::vector<Recorded> out;
  for (const auto& r : Log()) {
    if (r.message == message) out.push_back(r);
  }
  return out;
}

inline std::size_t LogSize() {
  std::lock_guard lock(LogLock());
  return Log().size();
}

inline void ClearLog() {
  std::lock_guard lock(LogLock());
  Log().clear();
}

// Dispatches everything waiting for this thread.
inline int Pump(HWND filter = nullptr) {
  MSG msg{};
  int n = 0;
  while (PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) {
    // The quit message is removed but neither dispatched nor counted.
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

class WindowFixture : public ::testing::Test {
 protected:
  static constexpr const char16_t* kClass = u"TestWindow";

  void SetUp() override {
    WindowTest::Reset();
    ClearLog();
    CurrentHook() = nullptr;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 8;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }

  void TearDown() override {
    // Hooks often capture locals of the test body by reference, and those are gone by now, so the
    // hook is dropped before the reset.
    CurrentHook() = nullptr;
    WindowTest::Reset();
  }

  // A hidden overlapped window with a 1280 x 720 client area at (100, 50).
  HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW, LPVOID param = nullptr) {
    RECT r{0, 0, 1280, 720};
    // Grows the client rectangle by the frame: the default style gives an outer size of 1296 x
    // 759.
    AdjustWindowRect(&r, style, FALSE);
    return CreateWindowExW(0, kClass, u"Test", style, 100, 50, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), param);
  }

  HWND MakeShownWindow() {
    HWND hwnd = MakeWindow();
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  }
};

}  // namespace windowtest
