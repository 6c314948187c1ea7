/*
 * Runs the level from two places: Update loads the start level if there is none and delivers the
 * logic update, while OnNewFrame frees retired spaces, then performs a requested level change,
 * then the queued destructions. Initialize has to come first, because it finds the timer and
 * connects OnNewFrame.
 */
#include "runtime/world/EntitySystem.h"
#include <exception>
#include <iostream>
#include "foundation/Exception.h"
#include "foundation/resources/ValueResource.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"

EntitySystem::EntitySystem() = default;

EntitySystem::~EntitySystem() {
  // Disconnected first, so no "new_frame" can reach this object while the level is being
  // destroyed.
  newFrame_.reset();
  DestroyLevel();
}

void EntitySystem::DestroyLevel() {
  pendingDestructions_.clear();
  pendingIds_.clear();
  if (!root_) return;
  // The event hierarchy refers to the root but root_ owns it, so it is detached before it is
  // freed.
  if (root_->EventHierarchy::Parent() == this) RemoveChild(root_.get());
  root_.reset();
}

void EntitySystem::Initialize(Game* game) {
  timer_ = game ? dynamic_cast<Timer*>(game->GetSystem("Time")) : nullptr;
  startLevel_ = game ? game->GetStartLevel() : std::string();
  if (game) newFrame_ = MakeConnectionHolder(game->Connect("new_frame", this, &EntitySystem::OnNewFrame));
}

void EntitySystem::Update() {
  if (!timer_) throw Exception("The entity system needs a Timer system named \"Time\"");
  if (!root_) LoadLevel(startLevel_);
  root_->LogicUpdate(timer_->GetDt());
}

void EntitySystem::Shutdown() {
  pendingDestructions_.clear();
  pendingIds_.clear();
  newFrame_.reset();
  DestroyLevel();
}

void EntitySystem::RequestLoadLevel(const std::string& asset) { pendingLevel_ = std::make_unique<std::string>(asset); }

void EntitySystem::LoadLevel(const std::string& asset) {
  // Replacing the root during its update would free spaces whose code is still running.
  if (root_ && root_->IsUpdating()) {
    RequestLoadLevel(asset);
    return;
  }
  DestroyLevel();
  const Serialization::Value level = *ValueCache().Get(asset);
  auto root = std::make_unique<RootSpace>();
  root->LoadLevel(level);
  // Assigned after loading succeeded; if loading throws, root_ stays null and the next Update
  // tries the start level.
  root_ = std::move(root);
  AddChild(root_.get());
}

void EntitySystem::QueueDestroy(Entity* entity) {
  if (!entity) return;
  // The id set filters repeated requests, so the list holds one handle per entity.
  if (pendingIds_.insert(entity->GetId()).second) pendingDestructions_.push_back(EntityRegistry::MakeHandle(entity));
}

void EntitySystem::OnNewFrame() {
  if (root_) root_->FlushRetired();
  if (pendingLevel_) {
    // Taken out first, so the request is used up even if loading throws, and one made during
    // loading waits for the next frame.
    const std::unique_ptr<std::string> level = std::move(pendingLevel_);
    LoadLevel(*level);
  }
  // By handle: an entity destroyed since it was queued (with its parent, its
  // space or an earlier entry of this list) is simply gone.
  std::vector<EntityHandle> pending;
  // Swapped out so that destructors may queue further entities without changing the list being
  // walked; those wait for the next frame.
  pending.swap(pendingDestructions_);
  pendingIds_.clear();
  for (const EntityHandle handle : pending) {
    Entity* entity = EntityRegistry::Lookup(handle);
    if (!entity) continue;
    if (Entity* parent = entity->GetParent()) parent->RemoveChild(entity).reset();
  }
}

RootSpace& EntitySystem::RequireLevel() const {
  if (!root_) throw Exception("No level is loaded");
  return *root_;
}

Space* EntitySystem::GetSpace(const std::string& name) const { return root_ ? root_->GetSpace(name) : nullptr; }

Space* EntitySystem::AddSpace(const std::string& asset) { return RequireLevel().AddSpace(asset); }

Space* EntitySystem::ReplaceSpace(Space* old, const std::string& asset) {
  RootSpace& root = RequireLevel();
  Space* fresh = nullptr;
  root.Retire(root.ReplaceSpace(old, asset, &fresh));
  return fresh;
}

extern "C" QUORVEL_EXPORT System* SysEntityInit(lua_State*) {
  // Exceptions must not cross the C entry point, so failure becomes a message and null.
  try {
    return new EntitySystem();
  } catch (const std::exception& e) {
    std::cerr << "SysEntityInit failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "SysEntityInit failed" << std::endl;
  }
  return nullptr;
}
