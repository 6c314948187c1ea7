#pragma once
// A render system made the process's current one for a test's span, as the
// graphics system makes its own.
#include "foundation/RenderSystemSource.h"

class InstalledRenderSystem final : public RenderSystemSource {
 public:
  explicit InstalledRenderSystem(Rendering::IRenderSystem* renderSystem) : renderSystem_(renderSystem) {
    SetRenderSystemSource(this);
  }
  InstalledRenderSystem(const InstalledRenderSystem&) = delete;
  InstalledRenderSystem& operator=(const InstalledRenderSystem&) = delete;
  ~InstalledRenderSystem() { ClearRenderSystemSource(this); }

  ComPtr<Rendering::IRenderSystem> GetRenderSystem() const override { return renderSystem_; }

 private:
  ComPtr<Rendering::IRenderSystem> renderSystem_;
};
