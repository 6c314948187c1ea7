// The mouse system's picking: a probe for each camera of each visible space,
// later spaces first, and the hover events of the entity found.
#include <vector>
#include "input/MouseManager.h"
#include "input/ReactiveProbeEvent.h"
#include "runtime/Game.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"

Entity* MouseManager::Pick() {
  if (!focus_.load() || !inside_.load() || RelativeMode()) return nullptr;
  Game* game = game_ ? game_ : Game::Current();
  auto* entities = game ? dynamic_cast<EntitySystem*>(game->GetSystem("Entity")) : nullptr;
  RootSpace* root = entities ? entities->GetRootSpace() : nullptr;
  if (!root) return nullptr;
  // A copy: probe listeners may change the level.
  const std::vector<Space*> spaces(root->begin(), root->end());
  for (auto it = spaces.rbegin(); it != spaces.rend(); ++it) {
    Space* space = *it;
    if (space->IsHidden() || !space->GetScene()) continue;
    ComPtr<Rendering::IScene> scene(space->GetScene());
    for (UINT32 index = 0;; ++index) {
      ComPtr<Rendering::ICamera> camera;
      if (scene->EnumCameras(index, camera.GetAddressOf()) != S_OK || !camera) break;
      ReactiveProbeEvent probe(this, position_, camera.Get());
      if (!probe.PointInViewport()) continue;
      space->Dispatch(probe);
      if (probe.entity) return probe.entity;
    }
  }
  return nullptr;
}

void MouseManager::UpdateHover(Entity* picked) {
  Entity* current = EntityRegistry::Lookup(hovered_);
  if (picked != current) {
    // Held by handle: a "mouse_leave" listener may destroy the picked entity.
    const EntityHandle next = EntityRegistry::MakeHandle(picked);
    if (current) {
      Event leave("mouse_leave");
      current->Dispatch(leave);
    }
    hovered_ = next;
    if (Entity* entered = EntityRegistry::Lookup(next)) {
      Event enter("mouse_enter");
      entered->Dispatch(enter);
    }
  } else if (current) {
    Event hover("mouse_hover");
    current->Dispatch(hover);
  }
}
