#include "runtime/MessageSystem.h"
#include "foundation/Exception.h"
#include "graphics/GraphicsSystem.h"
#include "runtime/Game.h"

void MessageSystem::Initialize(Game* game) { game_ = game; }

void MessageSystem::Update() {
  ComPtr<Rendering::IRenderSystem> renderSystem;
  GraphicsSystem::GetRenderSystem(renderSystem.ReleaseAndGetAddressOf());
  if (!renderSystem) throw Exception("The message system needs the graphics system's render system");
  if (renderSystem->PumpMessages()) game_->Stop();
}
