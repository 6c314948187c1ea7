/*
 * Exposes script components to Lua. Scripts build typed defaults with Property and hand a class
 * table to register_component; a component's methods then arrive through LuaComponentImpl, and its
 * dependencies through DependencyInjector. The small functions in between adapt script arguments
 * to the C++ calls, chiefly by bringing doubles into range first, since converting an out-of-range
 * double to an integer is undefined in C++. BindLuaComponents has to run on a state before its
 * scripts use these names.
 */
#include <cmath>
#include <luabind/luabind.hpp>
extern "C" {
#include <lua.h>
}
#include "foundation/Value.h"
#include "input/KeyBindingRegistry.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/LuaComponent.h"
#include "runtime/world/WorldBindings.h"

using luaprop::LuaProperty;

namespace {
void RegisterComponent(const luabind::object& cls) {
  lua_State* L = cls.interpreter();
  if (luabind::type(cls) != LUA_TTABLE) throw luabind::cast_failed(L, typeid(luabind::object));
  // A class without "__name" yields nil here, and the cast throws before anything is registered.
  const std::string name = luabind::object_cast<std::string>(LuaGet(cls, "__name"));
  // The factory holds its own registry reference, so the class table stays alive even if the
  // script drops it.
  ComponentFactoryManager::Register(std::make_unique<LuaComponentFactory>(name, LuaRef::From(cls)));
}

std::uint32_t MakeConnection(LuaComponent& component, EventHierarchy* connector, const luabind::object& event,
                             const luabind::object& handler) {
  return component.MakeConnection(connector, event, handler);
}

void BreakConnection(LuaComponent& component, double handle) {
  // NaN fails both comparisons and is ignored like any other out-of-range number. Fractions are
  // cut, so 2.7 names handle 2.
  if (handle >= 0 && handle <= 4294967295.0) component.BreakConnection(static_cast<std::uint32_t>(handle));
}

// luabind supplies L itself; scripts pass only the name. Context() throws once the
// inject_dependencies call has ended, so an injector kept for later cannot resolve anything.
luabind::object Inject(const luadep::Injector& injector, const std::string& name, lua_State* L) {
  Component* component = nullptr;
  injector.Context().Resolve(name, component);
  luabind::object object = component->ToLua(L);
  // An invalid object belongs to no Lua state, so a real nil of L is returned in its place.
  return object.is_valid() ? object : LuaNil(L);
}

LuaProperty MakeBool(bool value) { return LuaProperty::Bool(value); }
LuaProperty MakeInt(double value) { return LuaProperty::Int(Serialization::SaturatingInt64(value)); }

// From 2^63 upward too; negative numbers wrap as their signed form does.
LuaProperty MakeUInt(double value) {
  constexpr double two63 = 9223372036854775808.0;
  if (value >= 18446744073709551616.0) return LuaProperty::UInt(~std::uint64_t(0));
  // A signed conversion stops at 2^63 - 1, so the upper half is converted as an offset and moved
  // back up: 2^63 + 2048 becomes 2048, then 2^63 is added as an integer.
  if (value >= two63) return LuaProperty::UInt(static_cast<std::uint64_t>(value - two63) + (std::uint64_t(1) << 63));
  // Here -1 becomes the signed -1 and then 2^64 - 1.
  return LuaProperty::UInt(static_cast<std::uint64_t>(Serialization::SaturatingInt64(value)));
}

LuaProperty MakeFloat(double value) { return LuaProperty::Float(value); }
LuaProperty MakeString(const std::string& value) { return LuaProperty::String(value); }

LuaProperty MakeVector(double dims, const Vector& value) {
  // NaN and negative counts become 0 and huge ones stop at 2^32 - 1, which keeps the cast below
  // defined; 2.9 gives 2.
  const double clamped = std::isnan(dims) || dims < 0 ? 0 : std::min(dims, 4294967295.0);
  return LuaProperty::MakeVector(static_cast<std::uint32_t>(clamped), value);
}

// A string gives its first byte as a signed character; a number its
// integer value cut to 16 bits.
std::uint16_t KeyCodeOf(const luabind::object& key) {
  switch (luabind::type(key)) {
    case LUA_TSTRING: {
      const std::string text = luabind::object_cast<std::string>(key);
      if (text.empty()) return 0;
      // Going through signed char gives the same code whether or not plain char is signed: "A"
      // gives 65, while the byte 0xE9 is -23 and ends as 0xFFE9.
      return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(text[0])));
    }
    case LUA_TNUMBER:
      // The cut keeps the low 16 bits, so 65537 gives 1. The number 5 gives 5, but the string "5"
      // gives its character code, 53.
      return static_cast<std::uint16_t>(Serialization::SaturatingInt64(luabind::object_cast<double>(key)));
    default:
      throw luabind::cast_failed(key.interpreter(), typeid(std::uint16_t));
  }
}

LuaProperty MakeKey(const luabind::object& key) { return LuaProperty::Key(KeyCodeOf(key)); }

LuaProperty MakeBoundKey(const luabind::object& key, const std::string& binding) {
  const std::uint16_t code = KeyCodeOf(key);
  // The registry receives the key code together with the binding name, and the id it returns is
  // stored beside that code.
  return LuaProperty::Key(code, static_cast<std::int32_t>(KeyBindingRegistry::GetOrCreate(binding, code)));
}

std::uint32_t TypeOf(const LuaProperty& p) { return p.type; }

luabind::object DefaultOf(const LuaProperty& p, lua_State* L) {
  switch (p.type) {
    case LuaProperty::BOOL:
      return luabind::object(L, p.boolValue);
    case LuaProperty::INT:
      // Only the low 32 bits reach Lua: a stored 2^32 + 5 reads back as 5, although the property
      // itself keeps all 64 bits.
      return luabind::object(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(p.intValue)));
    case LuaProperty::UINT:
      return luabind::object(L, static_cast<std::uint32_t>(p.uintValue));
    case LuaProperty::FLOAT:
      return luabind::object(L, p.floatValue);
    case LuaProperty::STRING:
      return luabind::object(L, p.stringValue);
    case LuaProperty::VECTOR:
      return luabind::object(L, Vector(p.floats[0], p.floats[1], p.floats[2], p.floats[3]));
    case LuaProperty::QUAT:
      return luabind::object(L, Quaternion(p.floats[0], p.floats[1], p.floats[2], p.floats[3]));
    case LuaProperty::KEY:
      // Reads back as a number even when the key was declared by a string: Key("A") shows 65.
      return luabind::object(L, p.keyCode);
    default:
      return LuaNil(L);
  }
}

luabind::object DimsOf(const LuaProperty& p, lua_State* L) {
  if (p.type == LuaProperty::VECTOR) return luabind::object(L, p.dims);
  if (p.type == LuaProperty::QUAT) return luabind::object(L, 4);
  return LuaNil(L);
}
}  // namespace

void BindLuaComponents(lua_State* L) {
  using namespace luabind;
  // LuaComponentRef is the holder type, so luabind reaches the component through get_pointer,
  // which throws for a destroyed one instead of using a dangling pointer. The two Key entries are
  // overloads told apart by their argument count.
  module(L)[(class_<LuaComponent, LuaComponentRef>("LuaComponentImpl")
                 .def("make_connection", &MakeConnection)
                 .def("break_connection", &BreakConnection),
             class_<LuaProperty>("Property")
                 .enum_("Type")[(value("BOOL", LuaProperty::BOOL), value("INT", LuaProperty::INT),
                                 value("UINT", LuaProperty::UINT), value("FLOAT", LuaProperty::FLOAT),
                                 value("STRING", LuaProperty::STRING), value("VECTOR", LuaProperty::VECTOR),
                                 value("QUAT", LuaProperty::QUAT), value("KEY", LuaProperty::KEY))]
                 .property("type", &TypeOf)
                 .property("default", &DefaultOf)
                 .property("dims", &DimsOf)
                 .scope[(def("Bool", &MakeBool), def("Int", &MakeInt), def("UInt", &MakeUInt), def("Float", &MakeFloat),
                         def("String", &MakeString), def("Vector", &MakeVector), def("Key", &MakeKey),
                         def("Key", &MakeBoundKey))],
             class_<luadep::Injector>("DependencyInjector").def("inject", &Inject),
             def("register_component", &RegisterComponent))];
}
