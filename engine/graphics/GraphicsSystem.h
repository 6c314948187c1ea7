#pragma once
// The graphics system: drives the renderer once per frame. The process
// keeps a pointer to the most recently created one, through which spaces,
// property readers and the message system reach the render system.
#include <cstdint>
#include "Rendering/IRenderSystem.h"
#include "foundation/Export.h"
#include "runtime/System.h"
#include "win32/ComPtr.h"

class QUORVEL_EXPORT GraphicsSystem : public System {
 public:
  GraphicsSystem();
  ~GraphicsSystem() override;

  std::uint32_t Priority() const override { return SystemPriority::Graphics; }

  // The render system of the most recent graphics system, with a reference
  // added; null when there is none or it has not created one yet.
  static void GetRenderSystem(Rendering::IRenderSystem** out);

 protected:
  // Set once the render system exists; read under the process-wide lock.
  void SetRenderSystem(ComPtr<Rendering::IRenderSystem> renderSystem);

 private:
  ComPtr<Rendering::IRenderSystem> renderSystem_;
};
