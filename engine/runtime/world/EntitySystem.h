#pragma once
// The system that owns the running level: it loads the start level on its
// first update, sends "logic_update" to the spaces every frame, and does
// the level changes and entity destructions that scripts ask for at the
// start of the next frame, when no event is being delivered.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include "foundation/Export.h"
#include "runtime/System.h"
#include "runtime/world/EntityRegistry.h"
#include "runtime/world/Space.h"

class Timer;

class QUORVEL_EXPORT EntitySystem : public System {
 public:
  EntitySystem();
  ~EntitySystem() override;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Entity; }
  void Update() override;
  void Shutdown() override;

  // Loads the level at the next "new_frame", replacing an earlier request.
  void RequestLoadLevel(const std::string& asset);
  // Loads the level now (deferred to the next "new_frame" while the level
  // delivers "logic_update").
  void LoadLevel(const std::string& asset);
  // Destroys the entity at the next "new_frame" if it still exists and has
  // a parent then; each entity once.
  void QueueDestroy(Entity* entity);

  RootSpace* GetRootSpace() const { return root_.get(); }
  // Null when no level is loaded or it has no such space.
  Space* GetSpace(const std::string& name) const;
  Space* AddSpace(const std::string& asset);
  // Replaces the space; the old one is destroyed once no event can be
  // passing through it (after this frame's "logic_update", or at the next
  // "new_frame").
  Space* ReplaceSpace(Space* old, const std::string& asset);

  const std::string& GetStartLevel() const { return startLevel_; }
  bool HasPendingLevel() const { return pendingLevel_ != nullptr; }
  std::size_t PendingDestructions() const { return pendingDestructions_.size(); }

 private:
  void OnNewFrame();
  // The level and everything queued for it.
  void DestroyLevel();
  RootSpace& RequireLevel() const;

  std::string startLevel_;
  std::unique_ptr<RootSpace> root_;
  std::unique_ptr<std::string> pendingLevel_;
  std::vector<EntityHandle> pendingDestructions_;
  std::unordered_set<std::uint64_t> pendingIds_;
  ConnectionHolder newFrame_;
  Timer* timer_ = nullptr;
};
