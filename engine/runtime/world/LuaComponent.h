#pragma once
// Script components: a Lua class registered with register_component becomes
// a component type. Each component makes one instance of the class, fills
// its fields from entity data by the class's typed "properties", and hands
// the life cycle to the instance's "inject_dependencies", "base_initialize"
// and "cleanup". Handlers that scripts connect live as long as the
// component.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include "foundation/Export.h"
#include "runtime/ComponentFactory.h"
#include "runtime/EventHierarchy.h"
#include "runtime/math/MathTypes.h"
#include "runtime/world/LuaRef.h"

namespace luaprop {

// One typed property declaration of a script component class.
class QUORVEL_EXPORT LuaProperty {
 public:
  enum Type : std::uint32_t { BOOL = 0, INT = 1, UINT = 2, FLOAT = 3, STRING = 4, VECTOR = 5, QUAT = 6, KEY = 7 };

  static LuaProperty Bool(bool value);
  static LuaProperty Int(std::int64_t value);
  static LuaProperty UInt(std::uint64_t value);
  static LuaProperty Float(double value);
  static LuaProperty String(std::string value);
  static LuaProperty MakeVector(std::uint32_t dims, const Vector& value);
  static LuaProperty MakeQuaternion(const Quaternion& value);
  // binding -1: no named binding.
  static LuaProperty Key(std::uint16_t code, std::int32_t binding = -1);

  std::uint32_t type = BOOL;
  bool boolValue = false;
  std::int64_t intValue = 0;
  std::uint64_t uintValue = 0;
  double floatValue = 0;
  std::string stringValue;
  // VECTOR: the dimensions the data must give at least; QUAT: 4.
  std::uint32_t dims = 0;
  float floats[4] = {0, 0, 0, 0};
  std::uint16_t keyCode = 0;
  std::int32_t keyBinding = -1;
};

}  // namespace luaprop

class DependencyContext;
class LuaComponent;

namespace luadep {

// What "inject_dependencies" receives: usable during that call only.
class QUORVEL_EXPORT Injector {
 public:
  explicit Injector(std::shared_ptr<DependencyContext*> context) : context_(std::move(context)) {}
  // The resolved component's Lua object; throws when the call has ended.
  DependencyContext& Context() const;

 private:
  std::shared_ptr<DependencyContext*> context_;
};

}  // namespace luadep

// How Lua holds a script component: it fails cleanly once the component is
// gone.
class QUORVEL_EXPORT LuaComponentRef {
 public:
  LuaComponentRef() = default;
  explicit LuaComponentRef(std::shared_ptr<LuaComponent*> cell) : cell_(std::move(cell)) {}
  LuaComponent* Get() const { return cell_ ? *cell_ : nullptr; }

 private:
  std::shared_ptr<LuaComponent*> cell_;
};

// Throws Exception for a component that has been destroyed.
QUORVEL_EXPORT LuaComponent* get_pointer(const LuaComponentRef& ref);

class QUORVEL_EXPORT LuaComponentFactory : public ComponentFactory {
 public:
  LuaComponentFactory(std::string name, LuaRef cls) : name_(std::move(name)), cls_(std::move(cls)) {}
  ~LuaComponentFactory() override;
  void CreateRaw(Component** out) override;
  void RegisterType() override {}
  std::string Name() override { return name_; }

 private:
  std::string name_;
  LuaRef cls_;
};

class QUORVEL_EXPORT LuaComponent : public Component {
 public:
  // Calls the class with no arguments; the result must be a table.
  explicit LuaComponent(const LuaRef& cls);
  ~LuaComponent() override;

  void InjectDependencies(DependencyContext& context) override;
  void DeserializeState(Serialization::ParserState& state) override;
  void Initialize(Entity* owner, Space* space) override;
  void Reload(const Serialization::Value&) override {}
  void EditorSave(Serialization::Value&) override {}
  // The instance table itself.
  luabind::object ToLua(lua_State* L) override;

  // Connects handler(instance, event) to the connector's event (a name or
  // an id); handles count from 0 for each component.
  std::uint32_t MakeConnection(EventHierarchy* connector, const luabind::object& event, const luabind::object& handler);
  // Drops the connection; an unknown handle does nothing.
  void BreakConnection(std::uint32_t handle);
  std::size_t ConnectionCount() const { return connections_.size(); }

  luabind::object Instance() const;
  LuaComponentRef Ref() const { return LuaComponentRef(cell_); }

 private:
  void SetField(const std::string& key, const luabind::object& value);
  luabind::object MakeKey(std::uint16_t code, std::int32_t binding) const;

  LuaRef instance_;
  std::uint32_t nextConnection_ = 0;
  std::unordered_map<std::uint32_t, ConnectionRecord> connections_;
  std::shared_ptr<LuaComponent*> cell_;
};

// Calls a Lua function with the instance it belongs to and the event.
class QUORVEL_EXPORT LuaConnection : public EventConnection {
 public:
  LuaConnection(LuaRef handler, LuaRef instance);
  ~LuaConnection() override;
  void Invoke(Event& event) override;

 private:
  LuaRef handler_;
  LuaRef instance_;
  bool reader_;  // the handler only reads its event (see Event::PushLua)
};
