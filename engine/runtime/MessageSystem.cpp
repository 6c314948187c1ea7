/*
 * Each update pumps the window's messages, lets a kept listener exception out, and only then acts
 * on a quit.
 */
#include "runtime/MessageSystem.h"
#include "foundation/Exception.h"
#include "foundation/RenderSystemSource.h"
#include "runtime/Game.h"
#include "runtime/ListenerFailure.h"

void MessageSystem::Initialize(Game* game) { game_ = game; }

void MessageSystem::Update() {
  const ComPtr<Rendering::IRenderSystem> renderSystem = CurrentRenderSystem();
  if (!renderSystem) throw Exception("The message system needs the graphics system's render system");
  const bool quit = renderSystem->PumpMessages();
  RethrowListenerFailure();
  // Not reached when the rethrow above throws, so a quit seen in that pump is not acted on.
  if (quit) game_->Stop();
}
