#pragma once
// Spaces and levels. A space is a top-level entity that owns a render scene
// and the entities that live in it; a level is the ordered list of spaces
// that a RootSpace holds.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "Rendering/IRenderSystem.h"
#include "Rendering/IScene.h"
#include "foundation/Export.h"
#include "runtime/world/Entity.h"
#include "win32/ComPtr.h"

class QUORVEL_EXPORT Space : public Entity {
 public:
  // Creates the space's scene, registers it with the render system under
  // the order key and builds the space from its file.
  Space(const std::string& asset, std::uint32_t order);
  ~Space() override;

  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden);
  float GetRenderScale() const;
  void SetRenderScale(float scale);
  bool IsBlurred() const;
  void SetBlurred(bool blurred);
  bool IsPaused() const { return paused_; }
  // True from the start of the space's tear-down on.
  bool IsBeingDestroyed() const { return beingDestroyed_; }
  void SetPaused(bool paused) { paused_ = paused; }
  Rendering::IScene* GetScene() const { return scene_.Get(); }
  const std::string& GetAsset() const { return asset_; }

 private:
  void Load();
  // Top-level entities, the space's own components, then the scene.
  void TearDown() noexcept;

  ComPtr<Rendering::IRenderSystem> renderSystem_;  // the one the scene is listed in
  ComPtr<Rendering::IScene> scene_;
  bool beingDestroyed_ = false;
  bool paused_ = false;
  bool hidden_ = false;
  bool registered_ = false;
  std::string asset_;
};

class QUORVEL_EXPORT RootSpace : public EventHierarchy {
 public:
  using Order = std::vector<Space*>;

  RootSpace() = default;
  ~RootSpace() override;

  // Creates the space with the number of spaces as its order key and adds
  // it to the level. A name that the level holds already is refused.
  Space* AddSpace(const std::string& asset);
  Space* GetSpace(const std::string& name) const;
  bool Contains(const Space* space) const { return index_.count(space) != 0; }
  // Puts a new space from the asset in the old one's place (its position in
  // the level order; its scene ordered after every other) and hands the old
  // one to the caller; *fresh (when given) is the new space.
  std::unique_ptr<Space> ReplaceSpace(Space* old, const std::string& asset, Space** fresh = nullptr);
  // Adds the spaces that the level's "Spaces" list names, in order.
  void LoadLevel(const Serialization::Value& level);
  // "logic_update" with dt to each space that is not paused, in level
  // order. Spaces added meanwhile wait for the next update; spaces replaced
  // meanwhile get none.
  void LogicUpdate(double dt);
  // True while LogicUpdate delivers its event.
  bool IsUpdating() const { return updating_; }
  // Keeps a space that has left the level until no event can be on its way
  // through it: the end of the running or next LogicUpdate, or the next
  // FlushRetired.
  void Retire(std::unique_ptr<Space> space);
  // Destroys the retired spaces (not while LogicUpdate runs).
  void FlushRetired();
  std::size_t RetiredCount() const { return retired_.size(); }

  Order::const_iterator begin() const { return order_.begin(); }
  Order::const_iterator end() const { return order_.end(); }
  std::size_t Size() const { return order_.size(); }

 private:
  std::unique_ptr<Space> MakeSpace(const std::string& asset, const Space* replacing);

  std::unordered_map<std::string, std::unique_ptr<Space>> spaces_;
  std::unordered_map<const Space*, std::size_t> index_;
  Order order_;
  bool updating_ = false;
  std::vector<std::unique_ptr<Space>> retired_;
};
