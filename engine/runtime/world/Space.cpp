/*
 * Builds spaces from their assets, tears them down again, and keeps the ordered list of spaces
 * that makes up a level. A Space registers a scene with the render system first, then loads its
 * settings, its own components and its child entities, and tear-down undoes this in reverse.
 * RootSpace owns the spaces by name, lists them in level order and maps each pointer to its
 * position, so adding and replacing must change all three together. Spaces handed to Retire during
 * a logic update are destroyed once it ends.
 */
#include "runtime/world/Space.h"
#include "foundation/Exception.h"
#include "foundation/RenderSystemSource.h"
#include "foundation/ValueQuery.h"
#include "foundation/resources/ValueResource.h"
#include "runtime/Event.h"
#include "runtime/world/DependencyContext.h"

namespace {
Serialization::Value LoadSpaceData(const std::string& asset) {
  const auto handle = ValueCache().Get(asset);
  const Serialization::Value value = *handle;
  if (value.GetType() != Serialization::Kind::Object) {
    throw Exception("Expect<Object>: Space data at " + asset + " did not resolve to an object");
  }
  return value;
}
}  // namespace

Space::Space(const std::string& asset, std::uint32_t order) : asset_(asset) {
  renderSystem_ = CurrentRenderSystem();
  if (!renderSystem_) throw Exception("A space needs the render system of the graphics system, and there is none yet");
  ThrowIfFailed(renderSystem_->CreateScene(scene_.ReleaseAndGetAddressOf()));
  ThrowIfFailed(renderSystem_->AddScene(scene_.Get(), static_cast<float>(order)));
  // Set only after AddScene has succeeded, so TearDown never removes a scene that was not listed.
  registered_ = true;
  SetSpace(this);
  try {
    Load();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so a failed load has to
    // take the scene out of the render system here.
    TearDown();
    throw;
  }
}

Space::~Space() { TearDown(); }

void Space::Load() {
  const Serialization::Value data = LoadSpaceData(asset_);
  ValueQuery settings = ValueQuery(data).Child("Space");
  Serialization::Object* object = nullptr;
  settings.AsObject(&object);
  // The "Space" section is optional: without it the flags keep their initial values and the scene
  // its own settings.
  if (object) {
    SetName(ReadEntityName(settings.current));
    if (ValueQuery(settings.current).Child("Paused").GetBool(false).Get()) paused_ = true;
    if (ValueQuery(settings.current).Child("Hidden").GetBool(false).Get()) {
      hidden_ = true;
      scene_->SetHidden(true);
    }
    if (!ValueQuery(settings.current).Child("AlphaToCoverage").GetBool(true).Get()) {
      scene_->SetAlphaToCoverage(false);
    }
  }

  // The space's own components are attached before its entities load.
  ComponentMap components;
  CreateComponents(data, components);
  // Raw pointers are collected first because AddComponent takes over the handles in the map.
  std::vector<Component*> created;
  for (auto& [type, component] : components) {
    created.push_back(component.Get());
    AddComponent(type, std::move(component));
  }
  if (!created.empty()) {
    DependencyContext context(static_cast<Entity*>(this));
    // Every component is pending before the first one injects, so the context knows the whole set
    // whatever order the map gives.
    for (Component* component : created) context.AddPending(component);
    for (Component* component : created) {
      context.SetRequester(component);
      component->InjectDependencies(context);
    }
    // Cleared so that initialization does not run with the last component still set as the
    // requester.
    context.SetRequester(nullptr);
    InitializeComponents(context);
  }

  BuildChildren(*this, data, this, {asset_});
  // Reached only when everything above has loaded; the clone is kept apart from the data used for
  // building.
  SetSaved(data.Clone());
}

void Space::TearDown() noexcept {
  if (beingDestroyed_) return;
  // Set before anything is destroyed: a second call returns at once, and scene setters called by
  // dying children or components no longer touch the scene.
  beingDestroyed_ = true;
  DestroyChildren();
  DestroyComponents();
  if (registered_) {
    // From the render system it was added to, even when the graphics
    // system has gone first: the listed scene would keep both alive.
    renderSystem_->RemoveScene(scene_.Get());
    registered_ = false;
  }
  scene_.Reset();
  renderSystem_.Reset();
}

void Space::SetHidden(bool hidden) {
  // The flag is stored even during tear-down, when the scene itself is left alone.
  hidden_ = hidden;
  if (!beingDestroyed_ && scene_) scene_->SetHidden(hidden);
}

float Space::GetRenderScale() const { return beingDestroyed_ || !scene_ ? 1.0f : scene_->GetRenderScale(); }

void Space::SetRenderScale(float scale) {
  if (!beingDestroyed_ && scene_) scene_->SetRenderScale(scale);
}

bool Space::IsBlurred() const { return !beingDestroyed_ && scene_ && scene_->IsBlurred(); }

void Space::SetBlurred(bool blurred) {
  if (!beingDestroyed_ && scene_) scene_->SetBlurred(blurred);
}

// ---- RootSpace ----

RootSpace::~RootSpace() {
  // Retired spaces go first, while the other members still exist.
  retired_.clear();
  // Front to back: the last space of the level goes first.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    Space* space = *it;
    if (space->EventHierarchy::Parent() == this) RemoveChild(space);
    const auto owner = spaces_.find(space->GetName());
    // The pointer is compared as well as the name, so a space whose name no longer leads to its
    // own entry is left for the final clear of spaces_.
    if (owner != spaces_.end() && owner->second.get() == space) {
      // Ownership moves out before the erase, so GetSpace no longer finds the space while its
      // destructor runs at the end of this block.
      std::unique_ptr<Space> doomed = std::move(owner->second);
      spaces_.erase(owner);
    }
  }
  order_.clear();
  index_.clear();
  spaces_.clear();
}

std::unique_ptr<Space> RootSpace::MakeSpace(const std::string& asset, const Space* replacing) {
  // The name is known only once the file has loaded, so the space is built before the check, and a
  // refused one is destroyed by the throw. The old space still counts during a replacement: with
  // keys 0, 1 and 2 in use, the new scene gets 3.
  auto space = std::make_unique<Space>(asset, static_cast<std::uint32_t>(spaces_.size()));
  const auto taken = spaces_.find(space->GetName());
  if (taken != spaces_.end() && taken->second.get() != replacing) {
    throw Exception("A space named '" + space->GetName() + "' is already part of the level (" + asset + ")");
  }
  return space;
}

Space* RootSpace::AddSpace(const std::string& asset) {
  std::unique_ptr<Space> space = MakeSpace(asset, nullptr);
  Space* raw = space.get();
  // The index is taken before the push, so it equals the position the space is about to get.
  index_.emplace(raw, order_.size());
  order_.push_back(raw);
  spaces_.emplace(raw->GetName(), std::move(space));
  AddChild(raw);
  return raw;
}

Space* RootSpace::GetSpace(const std::string& name) const {
  const auto found = spaces_.find(name);
  return found == spaces_.end() ? nullptr : found->second.get();
}

std::unique_ptr<Space> RootSpace::ReplaceSpace(Space* old, const std::string& asset, Space** freshOut) {
  const auto entry = old ? spaces_.find(old->GetName()) : spaces_.end();
  if (entry == spaces_.end() || entry->second.get() != old) {
    throw Exception("Tried to replace a space that wasn't part of the game");
  }
  // Built before the level changes, so a failed load leaves the old space in place. Both exist
  // side by side for a while, and the new one may carry the old one's name.
  std::unique_ptr<Space> fresh = MakeSpace(asset, old);
  std::unique_ptr<Space> replaced = std::move(entry->second);
  // The old entry must go before the new one is added, because emplace would insert nothing under
  // a name still in use.
  spaces_.erase(entry);
  const std::size_t position = index_.at(old);
  index_.erase(old);
  if (old->EventHierarchy::Parent() == this) RemoveChild(old);

  Space* raw = fresh.get();
  // Overwriting the slot keeps the list's length, so the positions stored for the other spaces
  // stay valid.
  order_[position] = raw;
  index_.emplace(raw, position);
  spaces_.emplace(raw->GetName(), std::move(fresh));
  AddChild(raw);
  if (freshOut) *freshOut = raw;
  return replaced;
}

void RootSpace::LoadLevel(const Serialization::Value& level) {
  Serialization::Array* spaces = nullptr;
  ValueQuery(level).Child("Spaces").AsArray(&spaces);
  if (spaces) {
    // An element without an asset string throws, and the spaces added before it stay in the level.
    for (const Serialization::Value& element : *spaces) {
      Serialization::String* asset = nullptr;
      ValueQuery(element).Child("Space").AsString(&asset);
      if (!asset) throw Exception("Expect<String>: Spaces must be specified by asset string");
      AddSpace(asset->Get());
    }
  }
  ValueCache().Collect();
}

void RootSpace::LogicUpdate(double dt) {
  struct Updating {
    explicit Updating(RootSpace& root) : root(root) { root.updating_ = true; }
    ~Updating() {
      // The flag is cleared first because FlushRetired does nothing while it is set. Being in a
      // destructor, both steps also run when a handler throws.
      root.updating_ = false;
      root.FlushRetired();
    }
    RootSpace& root;
  };
  if (updating_) throw Exception("The level is already delivering \"logic_update\"");
  UpdateEvent event("logic_update", dt);
  // Handlers may add or replace spaces, which changes order_, so the loop walks a copy.
  const Order spaces = order_;
  const Updating updating(*this);
  for (Space* space : spaces) {
    // Contains compares addresses without dereferencing, so it has to come before IsPaused. A
    // space held by Retire keeps its address from being reused by a new one during the loop.
    if (!Contains(space) || space->IsPaused()) continue;
    space->Dispatch(event);
  }
}

void RootSpace::Retire(std::unique_ptr<Space> space) {
  if (space) retired_.push_back(std::move(space));
}

void RootSpace::FlushRetired() {
  if (updating_) return;
  std::vector<std::unique_ptr<Space>> retired;
  // Swapped into a local so that a destructor that calls Retire adds to an empty member and not to
  // the list being destroyed.
  retired.swap(retired_);
}
