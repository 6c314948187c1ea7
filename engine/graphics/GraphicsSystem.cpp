#include "graphics/GraphicsSystem.h"
#include <mutex>
#include <shared_mutex>

namespace {
struct MostRecent {
  std::shared_mutex lock;
  GraphicsSystem* system = nullptr;
};

MostRecent& TheMostRecent() {
  static MostRecent mostRecent;
  return mostRecent;
}
}  // namespace

GraphicsSystem::GraphicsSystem() {
  MostRecent& m = TheMostRecent();
  std::unique_lock lock(m.lock);
  m.system = this;
}

GraphicsSystem::~GraphicsSystem() {
  ComPtr<Rendering::IRenderSystem> released;
  {
    MostRecent& m = TheMostRecent();
    std::unique_lock lock(m.lock);
    // A destroyed system hands out nothing; an older one is not revived.
    if (m.system == this) m.system = nullptr;
    released = std::move(renderSystem_);
  }
  // Released outside the lock: the render system's destruction may call back.
}

void GraphicsSystem::SetRenderSystem(ComPtr<Rendering::IRenderSystem> renderSystem) {
  {
    MostRecent& m = TheMostRecent();
    std::unique_lock lock(m.lock);
    std::swap(renderSystem_, renderSystem);
  }
  // The previous one, if any, is released here, outside the lock.
}

void GraphicsSystem::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return;
  *out = nullptr;
  MostRecent& m = TheMostRecent();
  std::shared_lock lock(m.lock);
  if (m.system) m.system->renderSystem_.CopyTo(out);
}
