/*
 * Builds entities from data, keeps the tree of owned children and tears it down again.
 * BuildFromLoader names the entity, creates its components, builds its children recursively
 * through BuildChildren, lets the components resolve each other, and attaches them last. Each
 * entity holds its children in three structures that have to change together: the owning map, a
 * flat list for walking and an index by name. Parent and child also share an event link, which is
 * made and cut along with ownership.
 */
#include "runtime/world/Entity.h"
#include <atomic>
#include <luabind/object.hpp>
#include "foundation/Exception.h"
#include "foundation/resources/ValueResource.h"
#include "runtime/world/BlockPool.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/EntityRegistry.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace {
// Incremented before use, so the first id is 1.
std::atomic<std::uint64_t> g_lastId{0};
std::atomic<std::uint64_t> g_unnamed{0};

std::string DifferentSpaces(const Entity& parent, const char* operation, const Entity& child) {
  return "Operation performed between two entities in different spaces `Entity('" + parent.GetName() +
         "'):" + operation + "(Entity('" + child.GetName() + "'))`";
}

// The member of an object value, or null when the value is no object or
// lacks it.
const Serialization::Value* Member(const Serialization::Value& value, const char* key) {
  Serialization::Object* object = nullptr;
  if (!value.TryAsObject(&object)) return nullptr;
  const Serialization::Value* member = nullptr;
  return static_cast<const Serialization::Object*>(object)->TryGet(key, &member) ? member : nullptr;
}

std::string Joined(const std::vector<std::string>& chain, const std::string& last) {
  std::string text;
  for (const auto& asset : chain) text += asset + " -> ";
  return text + last;
}
}  // namespace

// On cache lines: what a dispatch reads of an entity's event node is then one
// line.
constexpr std::size_t kCacheLine = 64;
// The destructor is virtual, so delete passes the size of the object's real class, the same size
// new received. A derived class of another size therefore uses the global heap both ways.
void* Entity::operator new(std::size_t size) { return PoolOf<Entity, kCacheLine>().Allocate(size); }
void Entity::operator delete(void* block, std::size_t size) noexcept { PoolOf<Entity, kCacheLine>().Free(block, size); }

Entity::Entity() : id_(++g_lastId) {}

Entity::~Entity() {
  // Reads parent_ as well as the event link: DestroyChildren and RemoveChild clear parent_, so an
  // entity they let go does not call back into its former parent here.
  if (EventHierarchy* node = EventHierarchy::Parent(); node && parent_) node->RemoveChild(this);
  EntityRegistry::Remove(id_);
  DestroyChildren();
  DestroyComponents();
}

void Entity::DestroyChildren() {
  Children children;
  // The containers are emptied before a child dies, so code running in a child's destructor finds
  // no half-destroyed siblings through this entity. All children are unlinked in the loop first
  // and destroyed together by the clear below.
  children.swap(children_);
  std::vector<Entity*>().swap(childList_);
  childrenByName_.clear();
  for (auto& [address, child] : children) {
    if (child->EventHierarchy::Parent() == this) EventHierarchy::RemoveChild(child.get());
    child->parent_ = nullptr;
  }
  children.clear();
}

void Entity::DestroyComponents() {
  // The cached pointer refers to a component about to be released, so it goes first. Swapping the
  // map out makes GetComponent return null while the components are being destroyed.
  transform_ = nullptr;
  ComponentMap components;
  components.swap(components_);
  components.clear();
}

std::string Entity::NextUnnamed() { return "<Unnamed" + std::to_string(g_unnamed.fetch_add(1)) + ">"; }

void Entity::AddChild(std::unique_ptr<Entity> child) {
  if (!child) throw Exception("Tried to add a null child to Entity('" + name_ + "')");
  if (child->space_ != space_) throw Exception(DifferentSpaces(*this, "AddChild", *child));
  Entity* raw = child.get();
  // The list grows first because pop_back can undo it without failing if the map insertion throws.
  childList_.push_back(raw);
  try {
    children_.emplace(raw, std::move(child));
  } catch (...) {
    childList_.pop_back();
    throw;
  }
  raw->childIndex_ = childList_.size() - 1;
  // Keeps an existing entry, so among children of equal name the first one added is the one
  // FindChild returns.
  childrenByName_.try_emplace(raw->name_, raw);
  raw->parent_ = this;
  EventHierarchy::AddChild(raw);
}

std::unique_ptr<Entity> Entity::RemoveChild(Entity* child) {
  if (!child) return nullptr;
  if (child->space_ != space_) throw Exception(DifferentSpaces(*this, "RemoveChild", *child));
  const auto found = children_.find(child);
  // An entity of the same space that is not a child here leaves everything unchanged.
  if (found == children_.end()) return nullptr;
  if (child->EventHierarchy::Parent() == this) EventHierarchy::RemoveChild(child);
  std::unique_ptr<Entity> owned = std::move(found->second);
  children_.erase(found);
  // The last child takes the place of the one leaving.
  Entity* last = childList_.back();
  // Removing B from [A, B, C, D] gives [A, D, C], with D's index now 1. This takes constant time
  // but does not keep the order. If the child is itself the last, it is written over itself and
  // popped.
  childList_[child->childIndex_] = last;
  last->childIndex_ = child->childIndex_;
  childList_.pop_back();
  // The name now belongs to another child of that name, if one is left.
  const auto named = childrenByName_.find(child->name_);
  // A child hidden behind a namesake is not the indexed one, so its removal leaves the entry
  // alone. Otherwise the map is scanned for a replacement; it has no set order, so any remaining
  // namesake may be chosen.
  if (named != childrenByName_.end() && named->second == child) {
    childrenByName_.erase(named);
    for (const auto& [address, other] : children_) {
      if (other->name_ == child->name_) {
        childrenByName_.emplace(other->name_, address);
        break;
      }
    }
  }
  child->parent_ = nullptr;
  return owned;
}

Entity* Entity::FindChild(const std::string& name) const {
  const auto found = childrenByName_.find(name);
  return found == childrenByName_.end() ? nullptr : found->second;
}

Component* Entity::GetComponent(const std::string& type) const {
  const auto found = components_.find(type);
  return found == components_.end() ? nullptr : found->second.Get();
}

luabind::object Entity::GetComponentLua(lua_State* L, const std::string& type) const {
  Component* component = GetComponent(type);
  return component ? component->ToLua(L) : luabind::object();
}

// Only stores the handle: attaching the component and caching the transform are left to
// InitializeComponents.
void Entity::AddComponent(const std::string& type, ComponentHandle component) {
  if (!component) throw Exception("Tried to give Entity('" + name_ + "') a null " + type + " component");
  if (!components_.try_emplace(type, std::move(component)).second) {
    throw Exception("Entity('" + name_ + "') already has a " + type + " component");
  }
}

void Entity::EditorSave(Serialization::Object& object) {
  Serialization::Value& all = object.GetOrAdd("Components");
  if (all.GetType() != Serialization::Kind::Object) all = Serialization::Value::NewObject();
  Serialization::Object& members = all.AsObject();
  // Members already present for types this entity does not hold are left as they are.
  for (auto& [type, component] : components_) {
    Serialization::Value& member = members.GetOrAdd(type);
    if (member.GetType() != Serialization::Kind::Object) member = Serialization::Value::NewObject();
    component->EditorSave(member);
  }
}

void Entity::InitializeComponents(DependencyContext& context) {
  // Set before the first Attach so that components can use GetTransform there; it is null when the
  // entity has no Transform component.
  transform_ = dynamic_cast<Transform*>(GetComponent("Transform"));
  for (Component* component : context.AttachOrder()) component->Attach(this, space_);
}

EntityLoader::EntityLoader(Serialization::Value value_, Space* space, std::vector<std::string> chain_)
    : value(std::move(value_)), entity(std::make_unique<Entity>()), chain(std::move(chain_)) {
  // Must be set before children are built, since AddChild compares the spaces of parent and child.
  entity->SetSpace(space);
}

std::string ReadEntityName(const Serialization::Value& settings) {
  const Serialization::Value* name = Member(settings, "Name");
  Serialization::String* text = nullptr;
  if (name && name->TryAsString(&text)) return text->Get();
  return Entity::NextUnnamed();
}

Serialization::Value LoadEntityData(const std::string& asset) {
  const auto handle = ValueCache().Get(asset);
  const Serialization::Value value = *handle;
  if (value.GetType() != Serialization::Kind::Object) {
    throw Exception("Expect<Object>: Entity data at " + asset + " did not resolve to an object");
  }
  return value;
}

void CreateComponents(const Serialization::Value& value, Entity::ComponentMap& components) {
  const Serialization::Value* all = Member(value, "Components");
  Serialization::Object* members = nullptr;
  if (!all || !all->TryAsObject(&members)) return;
  for (const auto& [type, data] : *members) {
    const std::shared_ptr<ComponentFactory> factory = ComponentFactoryManager::Get(type);
    if (!factory) throw Exception(type + " is not a registered component");
    ComponentHandle handle = factory->Create();
    Component* component = handle.Get();
    if (!component) throw Exception("The factory of " + type + " made no component");
    // The map takes ownership before Deserialize runs, so a component whose data makes it throw is
    // still released with the map.
    components.insert_or_assign(type, std::move(handle));
    component->Deserialize(data);
  }
}

void BuildChildren(Entity& entity, const Serialization::Value& value, Space* space,
                   const std::vector<std::string>& chain) {
  const Serialization::Value* children = Member(value, "Children");
  Serialization::Array* elements = nullptr;
  if (!children || !children->TryAsArray(&elements)) return;
  for (const Serialization::Value& element : *elements) {
    const Serialization::Value* asset = Member(element, "Entity");
    Serialization::String* text = nullptr;
    if (!asset || !asset->TryAsString(&text)) {
      throw Exception("Expect<String>: A child must specify `Entity` as an asset string");
    }
    const std::string name = text->Get();
    // Checked before loading, as a cycle would otherwise recurse without end. With the chain a, b,
    // a child a of b is refused and the message ends in "a -> b -> a".
    for (const auto& outer : chain) {
      if (outer == name) throw Exception("Entity data at " + name + " lists itself as a child: " + Joined(chain, name));
    }
    // Each child extends its own copy of the chain, so the same asset may appear twice among
    // siblings.
    std::vector<std::string> inner = chain;
    inner.push_back(name);
    EntityLoader loader(LoadEntityData(name), space, std::move(inner));
    // The child's own components are attached before it gets a parent, so GetParent is still null
    // during their Attach.
    entity.AddChild(Entity::BuildFromLoader(loader));
  }
}

std::unique_ptr<Entity> Entity::BuildFromLoader(EntityLoader& loader) {
  // A loader works once, because its entity is moved out below.
  if (!loader.entity) throw Exception("The entity loader has handed out its entity already");
  Entity& entity = *loader.entity;
  if (const Serialization::Value* settings = Member(loader.value, "Entity");
      settings && settings->GetType() == Serialization::Kind::Object) {
    // Data without an "Entity" object leaves the name empty; an object without a string "Name"
    // gives an "<Unnamed" name.
    entity.name_ = ReadEntityName(*settings);
  }
  CreateComponents(loader.value, loader.components);
  BuildChildren(entity, loader.value, entity.space_, loader.chain);

  DependencyContext context(&loader);
  // All components are pending before the first injection, so those that nobody names still reach
  // AttachOrder.
  for (auto& [type, component] : loader.components) context.AddPending(component.Get());
  for (auto& [type, component] : loader.components) {
    context.SetRequester(component.Get());
    component->InjectDependencies(context);
  }
  context.SetRequester(nullptr);

  entity.saved_ = loader.value.Clone();
  // Injection has to be finished by now, because the context looks names up in the loader's map,
  // which is emptied here. InitializeComponents in turn needs components_ filled to find the
  // transform; the context's recorded pointers still refer to the same components.
  entity.components_ = std::move(loader.components);
  loader.components.clear();
  std::unique_ptr<Entity> built = std::move(loader.entity);
  built->InitializeComponents(context);  // on failure `built` takes the entity down
  return built;
}
