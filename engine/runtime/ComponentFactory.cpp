/*
 * Keeps a process-wide map from type name to component factory and ties a component's life to the
 * factory that made it. Register fills the map, Get hands out shared ownership, and Create wraps a
 * new component in a handle that destroys it through the same factory. One shared mutex guards the
 * map and the use count that Retain and Release move.
 */
#include "runtime/ComponentFactory.h"
#include <mutex>
#include <utility>
#include "foundation/Exception.h"

namespace {
struct Registry {
  std::shared_mutex lock;
  std::unordered_map<std::string, std::shared_ptr<ComponentFactory>> factories;
  std::size_t uses = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

// ---- ComponentHandle ----

ComponentHandle::ComponentHandle(Component* component, std::shared_ptr<ComponentFactory> factory)
    : component_(component), factory_(std::move(factory)) {}

ComponentHandle::ComponentHandle(ComponentHandle&& other) noexcept
    : component_(std::exchange(other.component_, nullptr)), factory_(std::move(other.factory_)) {}

ComponentHandle& ComponentHandle::operator=(ComponentHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    component_ = std::exchange(other.component_, nullptr);
    factory_ = std::move(other.factory_);
  }
  return *this;
}

ComponentHandle::~ComponentHandle() { Reset(); }

void ComponentHandle::Reset() {
  // Both members are emptied before Destroy runs, so a nested or repeated Reset finds nothing to
  // destroy, and the local pointer keeps the factory alive until Destroy returns.
  Component* component = std::exchange(component_, nullptr);
  std::shared_ptr<ComponentFactory> factory = std::move(factory_);
  if (component && factory) factory->Destroy(component);
}

// ---- ComponentFactory ----

ComponentFactory::~ComponentFactory() = default;

ComponentHandle ComponentFactory::Create() {
  Component* component = nullptr;
  CreateRaw(&component);
  return ComponentHandle(component, shared_from_this());
}

void ComponentFactory::Destroy(Component* component) { delete component; }

// ---- ComponentFactoryManager ----

std::shared_ptr<ComponentFactory> ComponentFactoryManager::Register(std::unique_ptr<ComponentFactory> factory) {
  if (!factory) throw Exception("Tried to register a null component factory");
  // Runs before the lock is taken, so it may itself use the registry.
  factory->RegisterType();
  const std::string name = factory->Name();
  // Shared ownership starts here, which is what lets Create call shared_from_this later.
  std::shared_ptr<ComponentFactory> shared(std::move(factory));
  Registry& r = TheRegistry();
  std::unique_lock lock(r.lock);
  std::shared_ptr<ComponentFactory>& slot = r.factories[name];
  // For a name registered twice, the first call swaps out null and the second swaps out the first
  // factory, which the caller then owns.
  std::swap(slot, shared);
  return shared;
}

std::shared_ptr<ComponentFactory> ComponentFactoryManager::Get(const std::string& name) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.lock);
  auto it = r.factories.find(name);
  // The copy is made under the lock, so the caller's factory survives a later Clear.
  return it == r.factories.end() ? nullptr : it->second;
}

bool ComponentFactoryManager::Exists(const std::string& name) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.lock);
  return r.factories.count(name) != 0;
}

std::size_t ComponentFactoryManager::Count() {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.lock);
  return r.factories.size();
}

void ComponentFactoryManager::Clear() {
  Registry& r = TheRegistry();
  std::unordered_map<std::string, std::shared_ptr<ComponentFactory>> dropped;
  {
    std::unique_lock lock(r.lock);
    dropped.swap(r.factories);
  }
  // The factories go when `dropped` does, outside the lock, so a factory's
  // destructor may use the registry.
}

void ComponentFactoryManager::Retain() {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.lock);
  ++r.uses;
}

void ComponentFactoryManager::Release() {
  Registry& r = TheRegistry();
  std::unordered_map<std::string, std::shared_ptr<ComponentFactory>> dropped;
  {
    std::unique_lock lock(r.lock);
    // With two uses, the first Release leaves 1 and keeps the factories, the second leaves 0 and
    // drops them; a surplus call stays at 0 instead of wrapping.
    if (r.uses > 0) --r.uses;
    if (r.uses == 0) dropped.swap(r.factories);
  }
  // Destroyed here, outside the lock, as in Clear.
}

void RegisterBuiltinComponentFactories() {
  // In this order: Transform, then Findable and Reactive. Each component
  // adds its registration here as it joins the engine:
  //   ComponentFactoryManager::RegisterDefault<Transform>();
  //   ComponentFactoryManager::RegisterDefault<Findable>();
  //   ComponentFactoryManager::RegisterDefault<Reactive>();
}
