/*
 * Turns window mouse messages into engine events. Messages arrive through the game's "win32_event"
 * connection; focus changes apply at once, the rest wait in a concurrent queue until Update drains
 * it. Update then handles relative mode and ends with picking, so a frame's button and wheel
 * events go to the entity found by the previous pick. Move refreshes the client rectangle, DPI
 * scale and centre that relative mode and the corner getters depend on.
 */
#include "input/MouseManager.h"
#include <iostream>
#include <vector>
#include "foundation/Exception.h"
#include "graphics/WindowEvents.h"
#include "input/MouseEvents.h"
#include "runtime/Game.h"
#include "runtime/world/Entity.h"
#include "win32/Loader.h"
#include "win32/VersionHelpers.h"

namespace {
// The monitor's horizontal DPI: "SHCore.dll"'s effective DPI from Windows
// 8.1 on, else the screen's logical pixels per inch. A failed query throws.
UINT HorizontalDpi(HWND window) {
  if (IsWindowsVersionOrGreater(6, 3, 0)) {
    if (HMODULE shcore = LoadLibraryW(u"SHCore.dll")) {
      // Looked up at run time, so a missing export falls through to the screen's value instead of
      // failing.
      const auto query = GetProcAddressAs<GetDpiForMonitorProc>(shcore, "GetDpiForMonitor");
      if (query) {
        UINT x = 0, y = 0;
        const HRESULT hr = query(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y);
        // Released before the result is checked, because ThrowIfFailed may leave the function.
        FreeLibrary(shcore);
        ThrowIfFailed(hr);
        return x;
      }
      FreeLibrary(shcore);
    }
  }
  const HDC screen = GetDC(nullptr);
  const int x = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(x);
}

struct ButtonMessage {
  UINT message;
  const char* event;
  std::uint32_t button;  // 0: the X button named in WPARAM
};

constexpr ButtonMessage kButtonMessages[] = {
    {WM_LBUTTONDOWN, "mouse_down", 1}, {WM_LBUTTONUP, "mouse_up", 1}, {WM_LBUTTONDBLCLK, "double_click", 1},
    {WM_RBUTTONDOWN, "mouse_down", 2}, {WM_RBUTTONUP, "mouse_up", 2}, {WM_RBUTTONDBLCLK, "double_click", 2},
    {WM_MBUTTONDOWN, "mouse_down", 4}, {WM_MBUTTONUP, "mouse_up", 4}, {WM_MBUTTONDBLCLK, "double_click", 4},
    {WM_XBUTTONDOWN, "mouse_down", 0}, {WM_XBUTTONUP, "mouse_up", 0}, {WM_XBUTTONDBLCLK, "double_click", 0},
};
}  // namespace

MouseManager::MouseManager() = default;

MouseManager::~MouseManager() = default;

void MouseManager::Initialize(Game* game) {
  game_ = game;
  win32Connection_ = game->Connect("win32_event", this, &MouseManager::QueueMessage);
}

void MouseManager::QueueMessage(Win32Event& event) {
  // The time and point fields stay zero; Update and Move read only the window, the message and its
  // two parameters.
  QueueWindowMessage(MSG{event.window, event.message, event.wParam, event.lParam, 0, {0, 0}});
}

void MouseManager::QueueWindowMessage(const MSG& message) {
  if (message.message == WM_SETFOCUS) {
    focus_.store(true);
  } else if (message.message == WM_KILLFOCUS) {
    focus_.store(false);
  } else if ((message.message >= WM_MOUSEMOVE && message.message <= WM_XBUTTONDBLCLK) || message.message == WM_TOUCH ||
             message.message == WM_MOUSELEAVE) {
    // The numeric range also covers WM_MOUSEWHEEL, whose code lies between those of the middle and
    // the X buttons.
    queue_.push(message);
  }
}

// Focus is untouched by this, since QueueWindowMessage applied it on arrival.
void MouseManager::DiscardQueuedMessages() {
  MSG dropped;
  while (queue_.try_pop(dropped)) {
  }
}

void MouseManager::Update() {
  // What arrives while the handlers run waits for the next frame.
  std::vector<MSG> taken;
  MSG message;
  while (queue_.try_pop(message)) taken.push_back(message);
  for (const MSG& m : taken) {
    if (m.message == WM_MOUSEMOVE) {
      Move(m);
    } else if (m.message == WM_MOUSEWHEEL) {
      MouseWheelEvent wheel("mouse_wheel", GET_WHEEL_DELTA_WPARAM(m.wParam));
      SendToManagerAndHovered(wheel);
    } else if (m.message == WM_TOUCH) {
      MouseButtonEvent touch("on_touch", 0);
      SendToManagerAndHovered(touch);
    } else if (m.message == WM_MOUSELEAVE) {
      std::cout << "MOUSELEAVE" << std::endl;
      // Stays false until a later move lands in the client area; Pick finds nothing meanwhile.
      inside_.store(false);
    } else {
      for (const ButtonMessage& b : kButtonMessages) {
        if (b.message != m.message) continue;
        // WM_XBUTTONUP with XBUTTON2 in WPARAM becomes "mouse_up" with button 6, while
        // WM_RBUTTONDOWN takes its 2 straight from the table.
        const std::uint32_t button = b.button ? b.button : (GET_XBUTTON_WPARAM(m.wParam) == XBUTTON1 ? 5u : 6u);
        MouseButtonEvent event(b.event, button);
        SendToManagerAndHovered(event);
        break;
      }
    }
  }

  if (RelativeMode() && focus_.load()) {
    // The cursor is put back at the centre each frame, so its position there is the motion itself.
    // At scale 1.5 a move of 30 client pixels is reported as 20.
    const float scale = 1.0f / dpiScale_;
    offset_ = {position_.x * scale, position_.y * scale};
    SetCursorPos(centre_.x, centre_.y);
    MouseOffsetEvent event("mouse_offset", offset_);
    Dispatch(event);
  } else {
    offset_ = {0, 0};
  }

  UpdateHover(Pick());
}

void MouseManager::Move(const MSG& message) {
  // Signed halves: left of or above the window is negative.
  const int x = GET_X_LPARAM(message.lParam);
  const int y = GET_Y_LPARAM(message.lParam);
  dpiScale_ = static_cast<float>(HorizontalDpi(message.hwnd)) / 96.0f;
  RECT rect{0, 0, 0, 0};
  ::GetClientRect(message.hwnd, &rect);
  clientRect_ = rect;
  // All four edges count as inside, right and bottom included.
  inside_.store(rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom);
  const int halfWidth = (rect.right - rect.left) / 2;
  const int halfHeight = (rect.bottom - rect.top) / 2;
  // In an 800 by 600 client area the top-left pixel (0, 0) becomes (-400, 300).
  position_ = {static_cast<float>(x - halfWidth), static_cast<float>(halfHeight - y)};
  // Truncates like the half sizes above, so a cursor at this point reads as exactly (0, 0): a
  // width of 801 gives 400 in both.
  POINT centre{(rect.right + rect.left) / 2, (rect.bottom + rect.top) / 2};
  ClientToScreen(message.hwnd, &centre);
  centre_ = centre;
  MouseMoveEvent event("mouse_move", position_);
  Dispatch(event);
}

void MouseManager::SendToManagerAndHovered(Event& event) {
  Dispatch(event);
  // Looked up only after the manager's own listeners have run, since one of them may have
  // destroyed the entity.
  if (Entity* hovered = EntityRegistry::Lookup(hovered_)) hovered->Dispatch(event);
}

// Both corners are (0, 0) until the first move fills the client rectangle.
DirectX::XMFLOAT2 MouseManager::TopLeft() const {
  const int w = (clientRect_.right - clientRect_.left) / 2;
  const int h = (clientRect_.bottom - clientRect_.top) / 2;
  return {static_cast<float>(-w), static_cast<float>(h)};
}

DirectX::XMFLOAT2 MouseManager::BottomRight() const {
  const int w = (clientRect_.right - clientRect_.left) / 2;
  const int h = (clientRect_.bottom - clientRect_.top) / 2;
  return {static_cast<float>(w), static_cast<float>(-h)};
}

void MouseManager::SetCapture(bool capture) {
  capture_.store(capture);
  ApplyCursorVisibility();
}

// On suspending and on resuming alike the cursor is recentred and the offset cleared, so GetOffset
// reports no motion until the next Update.
void MouseManager::SetOverrideCapture(bool suspend) {
  SetCursorPos(centre_.x, centre_.y);
  offset_ = {0, 0};
  overrideCapture_.store(suspend);
  ApplyCursorVisibility();
}

// ShowCursor keeps a counter, so each hide needs exactly one show; cursorShown_ makes repeated
// calls in the same mode do nothing. The capture flags must be stored before this is called.
void MouseManager::ApplyCursorVisibility() {
  const bool hide = RelativeMode();
  if (hide && cursorShown_) {
    ShowCursor(FALSE);
    cursorShown_ = false;
  } else if (!hide && !cursorShown_) {
    ShowCursor(TRUE);
    cursorShown_ = true;
  }
}
