#pragma once
// Findable names an entity so that scripts find it within its space without
// walking the tree; Reactive marks an entity that the mouse picking probes.
#include <string>
#include "foundation/Export.h"
#include "runtime/Component.h"

class PropertyTypeRegistry;

class QUORVEL_EXPORT Findable : public Component {
 public:
  static constexpr const char* kDefaultName = "Findable entities must have a name";

  Findable() = default;
  ~Findable() override;

  static std::string TypeName() { return "Findable"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext&) override {}
  void Deserialize(const Serialization::Value& value) override;
  // Registers the owner under Name in its space; the first registration of
  // a name in a space wins.
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // The entity registered under the name in that space, or null. Safe from
  // any thread.
  static Entity* Find(const Space* space, const std::string& name);

  std::string Name;

 private:
  const Space* registeredIn_ = nullptr;
  bool registered_ = false;
};

class QUORVEL_EXPORT Reactive : public Component {
 public:
  Reactive() = default;
  ~Reactive() override;

  static std::string TypeName() { return "Reactive"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext&) override {}
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity*, Space*) override {}
  luabind::object ToLua(lua_State* L) override;

  bool Active = true;
};
