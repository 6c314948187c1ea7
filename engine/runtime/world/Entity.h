#pragma once
// A node of a space's object tree: a name, components by type name and
// owned children. Entities are built from entity data (a file's value, or
// a value a script hands over).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <luabind/object_fwd.hpp>
#include "foundation/Export.h"
#include "foundation/Value.h"
#include "runtime/ComponentFactory.h"
#include "runtime/EventHierarchy.h"

struct lua_State;
class DependencyContext;
class Space;
class Transform;

class QUORVEL_EXPORT Entity : public EventHierarchy {
 public:
  using Children = std::unordered_map<Entity*, std::unique_ptr<Entity>>;
  using ComponentMap = std::unordered_map<std::string, ComponentHandle>;

  Entity();
  ~Entity() override;

  // From a pool: a level's entities lie in the order they were made.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  // Takes ownership of an entity of the same space and makes it a child.
  void AddChild(std::unique_ptr<Entity> child);
  // Hands a child back to the caller; empty when it is not a child.
  std::unique_ptr<Entity> RemoveChild(Entity* child);
  // The first child added under the name, or null.
  Entity* FindChild(const std::string& name) const;

  Component* GetComponent(const std::string& type) const;
  // The component's Lua object, or nil.
  luabind::object GetComponentLua(lua_State* L, const std::string& type) const;
  const ComponentMap& GetComponents() const { return components_; }
  // Gives the entity a component of that type name (replacing none: a
  // taken name throws).
  void AddComponent(const std::string& type, ComponentHandle component);
  // The entity's transform, cached when its components are attached.
  Transform* GetTransform() const { return transform_; }

  Entity* GetParent() const { return parent_; }
  Space* GetSpace() const { return space_; }
  void SetSpace(Space* space) { space_ = space; }
  std::uint64_t GetId() const { return id_; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const Children& GetChildren() const { return children_; }
  // The same children side by side, in no set order: a walk over all of
  // them reads one array instead of chasing the map's scattered nodes.
  const std::vector<Entity*>& GetChildList() const { return childList_; }
  Serialization::Value GetSaved() const { return saved_; }
  void SetSaved(Serialization::Value value) { saved_ = std::move(value); }

  // Makes sure the object has a "Components" object and lets every
  // component write itself into the member of its type name.
  void EditorSave(Serialization::Object& object);

  // Caches the transform, then attaches every component of the context:
  // the named ones, dependencies first, then the rest.
  void InitializeComponents(DependencyContext& context);

  // Builds the entity the loader holds; see EntityLoader.
  static std::unique_ptr<Entity> BuildFromLoader(class EntityLoader& loader);

  // "<Unnamed" + n + ">", n counting from 0 for the whole process.
  static std::string NextUnnamed();

 protected:
  // The components go first when a space tears itself down.
  void DestroyComponents();
  void DestroyChildren();

 private:
  Transform* transform_ = nullptr;
  ComponentMap components_;
  std::string name_;
  Serialization::Value saved_;
  Children children_;
  std::vector<Entity*> childList_;
  std::unordered_map<std::string, Entity*> childrenByName_;
  Space* space_ = nullptr;
  Entity* parent_ = nullptr;
  // Where the entity is in its parent's child list.
  std::size_t childIndex_ = 0;
  std::uint64_t id_;
};

// An entity being built from data: its value, its components until they
// are handed over, and the new entity.
class QUORVEL_EXPORT EntityLoader {
 public:
  // `chain` holds the assets of the data being built, from the outermost
  // down to this one (empty for a script's value); data that lists itself
  // among its own children is refused.
  EntityLoader(Serialization::Value value, Space* space, std::vector<std::string> chain = {});

  Serialization::Value value;
  Entity::ComponentMap components;
  std::unique_ptr<Entity> entity;
  std::vector<std::string> chain;
};

// The entity data of a resource through the value cache; it must be an
// object ("Expect<Object>: Entity data at <asset> did not resolve to an
// object" otherwise).
QUORVEL_EXPORT Serialization::Value LoadEntityData(const std::string& asset);

// Reads "Name" of a "Space" or "Entity" object: the name, or a new
// "<Unnamed" name when absent.
QUORVEL_EXPORT std::string ReadEntityName(const Serialization::Value& settings);

// Builds the children listed in the value's "Children" array (each an
// object whose "Entity" is an asset string) and adds them to the entity.
QUORVEL_EXPORT void BuildChildren(Entity& entity, const Serialization::Value& value, Space* space,
                                  const std::vector<std::string>& chain);

// Creates and deserializes the components of the value's "Components"
// object into the map.
QUORVEL_EXPORT void CreateComponents(const Serialization::Value& value, Entity::ComponentMap& components);
