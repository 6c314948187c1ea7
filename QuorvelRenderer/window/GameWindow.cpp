// The game window of the render system: its creation at the screen's DPI,
// its window procedure, the message handlers and the message pump.
#include <atomic>
#include <cstdint>
#include "RenderSystem.h"
#include "Report.h"
#include "win32/Loader.h"
#include "win32/Window.h"
#include "window/ExitPrompt.h"

namespace {

constexpr const char16_t* kWindowClass = u"GameWindowClass";
constexpr const char16_t* kCaption = u"Brisqual";

// The engine's "GameCrashed" byte, found once. Without the engine library or
// its export nothing has crashed.
bool GameCrashed() {
  // The lookup runs at the first call and its result is kept, null included, so the engine must be
  // loaded before the first window message. GetModuleHandleW does not load it.
  static const std::atomic<std::uint8_t>* const flag = []() -> const std::atomic<std::uint8_t>* {
    const HMODULE engine = GetModuleHandleW(u"QuorvelEngine.dll");
    if (!engine) return nullptr;
    return reinterpret_cast<const std::atomic<std::uint8_t>*>(GetProcAddress(engine, "GameCrashed"));
  }();
  return flag && flag->load() != 0;
}

// True from version 6.3 on. The minor number matters only when the major numbers are equal, so
// 10.0 passes although its minor number is below 3.
bool Windows81OrLater() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = 6;
  info.dwMinorVersion = 3;
  ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

// The monitor's effective DPI from "SHCore.dll" when the system has it,
// else the screen's logical pixels per inch.
HRESULT MeasureDpi(HMONITOR monitor, UINT* dpiX, UINT* dpiY) {
  if (Windows81OrLater()) {
    if (HMODULE shcore = LoadLibraryW(u"SHCore.dll")) {
      const auto query = GetProcAddressAs<GetDpiForMonitorProc>(shcore, "GetDpiForMonitor");
      if (query) {
        // A failure of the query itself goes back to the caller; the fallback below serves only a
        // missing library or export. The library is freed after the call, since query points into
        // it.
        const HRESULT hr = query(monitor, MDT_EFFECTIVE_DPI, dpiX, dpiY);
        FreeLibrary(shcore);
        return hr;
      }
      FreeLibrary(shcore);
    }
  }
  // This way asks the screen as a whole and does not look at the monitor argument.
  const HDC screen = GetDC(nullptr);
  *dpiX = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
  *dpiY = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  return S_OK;
}

}  // namespace

HRESULT RenderSystem::CreateGameWindow(UINT width, UINT height) {
  // There is no window yet, so a null one with this flag yields the primary monitor.
  const HMONITOR monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
  UINT dpiX = USER_DEFAULT_SCREEN_DPI, dpiY = USER_DEFAULT_SCREEN_DPI;
  RETURN_IF_FAILED(MeasureDpi(monitor, &dpiX, &dpiY));
  // 96 DPI is scale 1. At 144 DPI the scale is 1.5, and a windowed request for 1280 by 720 becomes
  // 1920 by 1080; a fullscreen size is taken as it is.
  dpiScale_ = static_cast<float>(dpiX) / 96.0f;
  if (!fullscreen_) {
    // The horizontal scale serves both sides.
    width = static_cast<UINT>(static_cast<float>(width) * dpiScale_);
    height = static_cast<UINT>(static_cast<float>(height) * dpiScale_);
  }
  clientWidth_ = width;
  clientHeight_ = height;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = &RenderSystem::WindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 8;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BACKGROUND);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kWindowClass;
  wc.hIconSm = nullptr;
  // A second registration fails harmlessly: the class is already there.
  RegisterClassExW(&wc);

  // Grows the rectangle by the frame and the caption so that the client area gets the wanted size.
  // Its left and top edges can turn negative, so the outer size is taken as differences.
  RECT outer{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  // The last argument comes back in WM_CREATE, which WindowProc handles while this call is still
  // running and window_ is not yet set.
  window_ = CreateWindowExW(0, kWindowClass, kCaption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, wc.hInstance, this);
  factory_->MakeWindowAssociation(window_, 0);
  // An adapter chosen earlier is kept; otherwise the one for the measured monitor is looked up.
  if (!adapter_) RETURN_IF_FAILED(ChooseAdapterForMonitor(monitor));
  return S_OK;
}

LRESULT RenderSystem::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // After a crash the messages get default handling only, so no render system state is touched and
  // a close asks no question.
  if (GameCrashed()) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 0;
  }
  // Messages that come before WM_CREATE, such as WM_NCCREATE, find no pointer yet.
  auto* system = reinterpret_cast<RenderSystem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!system) return DefWindowProcW(window, message, wParam, lParam);
  try {
    if (message == WM_CLOSE) {
      // Brings a minimised window back first, because the prompt draws nothing into an empty
      // client area.
      ShowWindow(window, SW_SHOWNORMAL);
      // A confirmed close goes on to the handlers and the default procedure,
      // which destroys the window.
      if (system->prompt_ && !system->prompt_->Show(u"Are you sure you want to exit?", u"Yes", u"No")) return 0;
    }
    return system->HandleMessage(window, message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the window system; the message counts as
    // handled.
    REPORT_FAILURE(E_UNEXPECTED);
    return 0;
  }
}

LRESULT RenderSystem::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    // Comes ahead of the registered handlers, so none of them can take WM_DESTROY and keep quit_
    // from being set.
    quit_ = true;
    return 0;
  }
  const WindowMessage msg{window, message, wParam, lParam, 0, POINT{0, 0}};
  LRESULT result = 0;
  // A handler that takes the message ends its processing: a WM_SIZE taken here does not reach
  // OnResize below.
  if (handlers_.Dispatch(msg, &result)) return result;
  if (message == WM_SIZE) {
    const auto size = static_cast<std::uintptr_t>(lParam);
    OnResize(LOWORD(size), HIWORD(size));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Returns true when the game should end, which includes having no window. It empties the queue of
// this window's messages without waiting for new ones.
bool RenderSystem::PumpMessages() {
  if (!window_) return true;
  try {
    MSG msg{};
    while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      // Checked after each message, because that message may have destroyed the window that the
      // next PeekMessageW would name.
      if (quit_) return true;
    }
    return quit_;
  } catch (...) {
    REPORT_FAILURE(E_UNEXPECTED);
    return quit_;
  }
}

HRESULT RenderSystem::AddWindowHandler(UINT32 message, WindowHandlerProc handler, void* context,
                                       WindowCleanupProc cleanup, UINT64* handle) {
  return handlers_.Add(message, handler, context, cleanup, handle);
}

HRESULT RenderSystem::RemoveWindowHandler(UINT64 handle) { return handlers_.Remove(handle); }

bool RenderSystem::ConfirmPrompt(const std::u16string& question, const std::u16string& yes, const std::u16string& no) {
  // Without a prompt the answer is no, as after an exception. WM_CLOSE differs: there a missing
  // prompt lets the close go on.
  if (!prompt_) return false;
  try {
    return prompt_->Show(question, yes, no);
  } catch (...) {
    REPORT_FAILURE(E_UNEXPECTED);
    return false;
  }
}
