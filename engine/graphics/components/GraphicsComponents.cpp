/*
 * Gives the component factory manager a default factory for each of ten render component types, so
 * that they can be created through it.
 */
#include "graphics/components/GraphicsComponents.h"
#include "graphics/components/Camera.h"
#include "graphics/components/EditorGrid.h"
#include "graphics/components/Light.h"
#include "graphics/components/Model.h"
#include "graphics/components/ParticleSystem.h"
#include "graphics/components/Sprite.h"
#include "graphics/components/SpriteSurface.h"
#include "graphics/components/SpriteText.h"
#include "graphics/components/Viewport.h"
#include "graphics/components/WaterPlane.h"
#include "runtime/ComponentFactory.h"

void RegisterGraphicsComponentFactories() {
  ComponentFactoryManager::RegisterDefault<Sprite>();
  ComponentFactoryManager::RegisterDefault<Camera>();
  ComponentFactoryManager::RegisterDefault<Viewport>();
  ComponentFactoryManager::RegisterDefault<SpriteText>();
  ComponentFactoryManager::RegisterDefault<SpriteSurface>();
  ComponentFactoryManager::RegisterDefault<Model>();
  ComponentFactoryManager::RegisterDefault<EditorGrid>();
  // WaterPlane has its factory here but no entry in GraphicsComponentClasses; the two lists are
  // separate, and a new component that Lua should see needs a line in both.
  ComponentFactoryManager::RegisterDefault<WaterPlane>();
  ComponentFactoryManager::RegisterDefault<ParticleSystem>();
  ComponentFactoryManager::RegisterDefault<Light>();
}
