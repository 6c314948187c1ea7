#pragma once
// The graphics system: loads the renderer, creates the render system and its
// window, turns window messages into events and drives one frame per update.
// The most recently created one is the process's current one, through which
// every other engine part reaches the render system.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include "Rendering/IRenderSystem.h"
#include "Rendering/Types.h"
#include "foundation/Export.h"
#include "foundation/RenderSystemSource.h"
#include "runtime/System.h"
#include "win32/ComPtr.h"

class Entity;
class Event;
class RootSpace;

class QUORVEL_EXPORT GraphicsSystem : public System, public RenderSystemSource {
 public:
  // Becomes the current graphics system.
  GraphicsSystem();
  ~GraphicsSystem() override;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Graphics; }
  void Update() override;

  // A yes/no prompt over the game window; true for yes. Mouse input made
  // while it was up is dropped.
  virtual bool ConfirmDestructiveAction(const std::string& message, const std::string& yes, const std::string& no);

  // Null when none exists (or the current one was destroyed).
  static GraphicsSystem* Current() { return current_.load(); }

  // A new reference; null before Initialize.
  ComPtr<Rendering::IRenderSystem> GetRenderSystem() const override;
  Game* GetGame() const { return game_; }
  Rendering::PixelSize GetBackBufferSize() const;
  void ClearCache();
  bool IsFullscreen();
  // A failed switch is not reported.
  void SetFullscreen(bool on);

 protected:
  // For systems that bring their own render system.
  void SetRenderSystem(ComPtr<Rendering::IRenderSystem> renderSystem);

 private:
  static bool OnAnyMessage(void* context, const WindowMessage* message, LRESULT* result);
  static bool OnSize(void* context, const WindowMessage* message, LRESULT* result);
  static bool OnKillFocus(void* context, const WindowMessage* message, LRESULT* result);

  // The render system, or the exception "what" names when there is none.
  ComPtr<Rendering::IRenderSystem> RequireRenderSystem(const char* what) const;
  RootSpace* Level() const;
  void UpdateTransforms(RootSpace& level);
  // Dispatches on each space in level order; the list is taken first.
  static void DispatchOnSpaces(RootSpace& level, Event& event);
  void Draw(Rendering::IRenderSystem& renderSystem);

  static std::atomic<GraphicsSystem*> current_;

  Game* game_ = nullptr;
  mutable std::mutex lock_;  // guards the pointer for other threads' copies
  ComPtr<Rendering::IRenderSystem> renderSystem_;
};
