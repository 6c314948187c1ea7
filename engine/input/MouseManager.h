#pragma once
// The mouse system ("Mouse"): window mouse messages become "mouse_move",
// button and wheel events, the cursor position in a centred frame (y up),
// a relative mode that holds the cursor at the window centre
// ("mouse_offset"), and each frame the entity under the cursor with its
// hover events.
#include <atomic>
#include <cstdint>
#include "concurrency/Concurrency.h"
#include "foundation/Export.h"
#include "runtime/System.h"
#include "runtime/world/EntityRegistry.h"
#include "win32/Window.h"
#include "xmath/XMath.h"

class Entity;
class Win32Event;

class QUORVEL_EXPORT MouseManager : public System {
 public:
  MouseManager();
  ~MouseManager() override;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Mouse; }
  // The queued messages, then relative mode, then picking and hover.
  void Update() override;

  // The "win32_event" listener: notes focus and queues mouse messages.
  // Never claims a message.
  void QueueMessage(Win32Event& event);
  void QueueWindowMessage(const MSG& message);
  // Drops what is queued (clicks made while a modal prompt was up).
  void DiscardQueuedMessages();

  // The relative-mode offset of this frame, in 96-DPI pixels.
  DirectX::XMFLOAT2 GetOffset() const { return offset_; }
  // The cursor in client pixels from the client centre, y up.
  DirectX::XMFLOAT2 GetPosition() const { return position_; }
  RECT GetClientRect() const { return clientRect_; }
  float GetDpiScale() const { return dpiScale_; }
  // Half the client size: (-w, h) and (w, -h).
  DirectX::XMFLOAT2 TopLeft() const;
  DirectX::XMFLOAT2 BottomRight() const;

  bool GetCapture() const { return capture_.load(); }
  void SetCapture(bool capture);
  bool GetOverrideCapture() const { return overrideCapture_.load(); }
  void SetOverrideCapture(bool suspend);
  bool HasFocus() const { return focus_.load(); }
  bool CursorInside() const { return inside_.load(); }

  // The entity under the cursor (null when there is none, the window is
  // unfocused, the cursor left the client area or relative mode is on).
  Entity* Pick();
  // "mouse_leave", "mouse_enter" and "mouse_hover" for the picked entity.
  void UpdateHover(Entity* picked);
  // The entity under the cursor at the last pick, while it lives.
  Entity* Hovered() const { return EntityRegistry::Lookup(hovered_); }

 private:
  void Move(const MSG& message);
  // On the manager's node, then on the hovered entity.
  void SendToManagerAndHovered(Event& event);
  // The cursor is hidden exactly while relative mode is asked for.
  void ApplyCursorVisibility();
  bool RelativeMode() const { return capture_.load() && !overrideCapture_.load(); }

  Game* game_ = nullptr;
  ConnectionRecord win32Connection_;
  concurrency::concurrent_queue<MSG> queue_;
  float dpiScale_ = 1.0f;
  RECT clientRect_{0, 0, 0, 0};
  POINT centre_{0, 0};
  DirectX::XMFLOAT2 position_{0, 0};
  DirectX::XMFLOAT2 offset_{0, 0};
  std::atomic<bool> capture_{false};
  std::atomic<bool> overrideCapture_{false};
  std::atomic<bool> inside_{true};
  std::atomic<bool> focus_{true};
  bool cursorShown_ = true;
  EntityHandle hovered_;
};
