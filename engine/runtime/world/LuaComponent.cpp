/*
 * Runs components written in Lua. Constructing one calls the Lua class to get an instance table,
 * and injection, initialization and cleanup are then forwarded to methods of that table.
 * DeserializeState matches the data against the instance's "properties" declarations and stores
 * the results as fields, and event connections call Lua handlers with the instance as first
 * argument. Once the Lua state has closed, loading, injecting and connecting throw, while
 * destruction and event delivery skip their Lua call.
 */
#include "runtime/world/LuaComponent.h"
#include <iostream>
#include <set>
#include <luabind/luabind.hpp>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include "foundation/Exception.h"
#include "foundation/ParserState.h"
#include "input/InputKey.h"
#include "input/KeyBindingRegistry.h"
#include "input/KeyboardManager.h"
#include "runtime/Event.h"
#include "runtime/Game.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntityRef.h"
#include "runtime/world/LuaParameterUse.h"

namespace {
lua_State* RequireState(const LuaRef& ref) {
  lua_State* L = ref.State();
  if (!L) throw Exception("The Lua state of this script component has closed");
  return L;
}

// The keyboard of the game whose Lua state this is (Game.pg_impl).
KeyboardManager* KeyboardOf(lua_State* L) {
  // Each step that fails gives null: no Game table, a pg_impl that holds no game, or no keyboard
  // system. MakeKey passes that null on to InputKey.
  const luabind::object holder = LuaGet(luabind::globals(L), "Game");
  if (luabind::type(holder) != LUA_TTABLE) return nullptr;
  const luabind::object impl = luabind::rawget(holder, "pg_impl");
  const boost::optional<Game*> game = luabind::object_cast_nothrow<Game*>(impl);
  if (!game || !*game) return nullptr;
  return dynamic_cast<KeyboardManager*>((*game)->GetSystem("Keyboard"));
}

EventId EventIdOf(lua_State* L, const luabind::object& event) {
  switch (luabind::type(event)) {
    case LUA_TSTRING:
      return EventId::FromName(luabind::object_cast<std::string>(event));
    case LUA_TNUMBER: {
      const double id = luabind::object_cast<double>(event);
      // Written as a negated range so that NaN is refused too. The upper bound is 2^64, the first
      // double that no longer fits in 64 bits, and converting it would be undefined. So -1 is
      // refused and 3.7 becomes 3.
      if (!(id >= 0 && id < 18446744073709551616.0)) throw luabind::cast_failed(L, typeid(EventId));
      return EventId(static_cast<std::uint64_t>(id));
    }
    default:
      throw luabind::cast_failed(L, typeid(EventId));
  }
}

void Warn(const std::string& what, const std::string& text) {
  std::cerr << "[WARNING] " << what << ": " << text << std::endl;
}
}  // namespace

// ---- Property declarations ----

namespace luaprop {

// Each of these functions sets the type tag together with the value fields that DeserializeState
// reads for that tag; the rest keep their defaults.
LuaProperty LuaProperty::Bool(bool value) {
  LuaProperty p;
  p.type = BOOL;
  p.boolValue = value;
  return p;
}

LuaProperty LuaProperty::Int(std::int64_t value) {
  LuaProperty p;
  p.type = INT;
  p.intValue = value;
  return p;
}

LuaProperty LuaProperty::UInt(std::uint64_t value) {
  LuaProperty p;
  p.type = UINT;
  p.uintValue = value;
  return p;
}

LuaProperty LuaProperty::Float(double value) {
  LuaProperty p;
  p.type = FLOAT;
  p.floatValue = value;
  return p;
}

LuaProperty LuaProperty::String(std::string value) {
  LuaProperty p;
  p.type = STRING;
  p.stringValue = std::move(value);
  return p;
}

// Stores four components whatever dims says; dims tells DeserializeState how many numbers to read
// from the data.
LuaProperty LuaProperty::MakeVector(std::uint32_t dims, const Vector& value) {
  LuaProperty p;
  p.type = VECTOR;
  p.dims = dims;
  p.floats[0] = value.x;
  p.floats[1] = value.y;
  p.floats[2] = value.z;
  p.floats[3] = value.w;
  return p;
}

LuaProperty LuaProperty::MakeQuaternion(const Quaternion& value) {
  LuaProperty p;
  p.type = QUAT;
  p.dims = 4;
  p.floats[0] = value.x;
  p.floats[1] = value.y;
  p.floats[2] = value.z;
  p.floats[3] = value.w;
  return p;
}

// A negative binding means none, as MakeKey tests for zero or more.
LuaProperty LuaProperty::Key(std::uint16_t code, std::int32_t binding) {
  LuaProperty p;
  p.type = KEY;
  p.keyCode = code;
  p.keyBinding = binding;
  return p;
}

}  // namespace luaprop

namespace luadep {

DependencyContext& Injector::Context() const {
  // The first test catches an injector without a cell, the second one whose InjectDependencies
  // call has ended and cleared the cell.
  if (!context_ || !*context_) {
    throw Exception("A DependencyInjector can only be used while inject_dependencies runs");
  }
  return **context_;
}

}  // namespace luadep

LuaComponent* get_pointer(const LuaComponentRef& ref) {
  LuaComponent* component = ref.Get();
  if (!component) throw Exception("Tried to use a script component that has been destroyed");
  return component;
}

// ---- Factory ----

LuaComponentFactory::~LuaComponentFactory() = default;

// The new component is not kept here, so whoever receives the pointer has to delete it.
void LuaComponentFactory::CreateRaw(Component** out) { *out = new LuaComponent(cls_); }

// ---- Component ----

LuaComponent::LuaComponent(const LuaRef& cls) : cell_(std::make_shared<LuaComponent*>(this)) {
  lua_State* L = RequireState(cls);
  // The Lua class is called like a function and must return a table, because methods are looked up
  // and fields set on the result.
  const luabind::object instance = luabind::call_function<luabind::object>(cls.Get());
  if (luabind::type(instance) != LUA_TTABLE) throw luabind::cast_failed(L, typeid(luabind::object));
  instance_ = LuaRef::From(instance);
}

LuaComponent::~LuaComponent() {
  if (lua_State* L = instance_.State()) {
    // A failed Lua call leaves its message on the stack, so the height is noted here and restored
    // after the handlers.
    const int top = lua_gettop(L);
    try {
      const luabind::object instance = instance_.Get();
      luabind::call_function<void>(LuaGet(instance, "cleanup"), instance);
    } catch (const luabind::error&) {
      // lua_tostring gives null when the error value is neither a string nor a number.
      const char* text = lua_tostring(L, -1);
      Warn("A script component's cleanup failed", text ? text : "(no message)");
    } catch (const std::exception& e) {
      // Reported and swallowed, because an exception leaving a destructor would end the process.
      Warn("A script component's cleanup failed", e.what());
    } catch (...) {
      Warn("A script component's cleanup failed", "unknown error");
    }
    lua_settop(L, top);
  }
  // The connections and the cell outlive the cleanup call, so the script can still reach its
  // component and break connections there. Clearing the cell last makes the remaining
  // LuaComponentRef objects throw when used.
  connections_.clear();
  instance_.Reset();
  *cell_ = nullptr;
}

void LuaComponent::InjectDependencies(DependencyContext& context) {
  RequireState(instance_);
  // Copies of the Injector share this cell. Expire clears it on return and on an exception alike,
  // so an Injector that the script kept throws instead of reaching a context that is gone.
  auto cell = std::make_shared<DependencyContext*>(&context);
  struct Expire {
    ~Expire() { *cell = nullptr; }
    std::shared_ptr<DependencyContext*>& cell;
  } expire{cell};
  const luabind::object instance = instance_.Get();
  luabind::call_function<void>(LuaGet(instance, "inject_dependencies"), instance, luadep::Injector(cell));
}

void LuaComponent::Initialize(Entity* owner, Space*) {
  lua_State* L = RequireState(instance_);
  const luabind::object instance = instance_.Get();
  // The script receives a non-owning reference, so storing its owner does not keep the entity
  // alive.
  const luabind::object ownerObject = owner ? luabind::object(L, EntityRef::To(owner)) : LuaNil(L);
  luabind::call_function<void>(LuaGet(instance, "base_initialize"), instance, ownerObject, Ref());
}

luabind::object LuaComponent::ToLua(lua_State*) { return instance_.Get(); }

luabind::object LuaComponent::Instance() const { return instance_.Get(); }

void LuaComponent::SetField(const std::string& key, const luabind::object& value) {
  const luabind::object instance = instance_.Get();
  LuaSet(instance, luabind::object(instance.interpreter(), key), value);
}

luabind::object LuaComponent::MakeKey(std::uint16_t code, std::int32_t binding) const {
  lua_State* L = instance_.State();
  KeyboardManager* keyboard = KeyboardOf(L);
  // A binding takes precedence over the code: with binding 5 the key comes from
  // KeyTable::Lookup(5) and code is not used.
  if (binding >= 0) {
    return luabind::object(L, InputKey(keyboard, KeyTable::Lookup(static_cast<std::uint16_t>(binding))));
  }
  return luabind::object(L, InputKey(keyboard, code));
}

// Works in two passes: the first sets a field for each member of the data, the second sets the
// declared default for names the data left out. Both switch over the same property types, so a new
// type needs a case in each.
void LuaComponent::DeserializeState(Serialization::ParserState& state) {
  using luaprop::LuaProperty;
  lua_State* L = RequireState(instance_);
  const luabind::object instance = instance_.Get();
  luabind::object props = LuaGet(instance, "properties");
  // Without declarations an empty table stands in, so each key in the data counts as unknown.
  if (luabind::type(props) == LUA_TNIL) props = luabind::newtable(L);

  // Declared names that the data has not supplied yet; what is left after the first pass gets its
  // default.
  std::set<std::string> remaining;
  if (luabind::type(props) == LUA_TTABLE) {
    for (luabind::iterator it(props), end; it != end; ++it) {
      remaining.insert(luabind::object_cast<std::string>(it.key()));
    }
  }

  auto declaration = [&](const std::string& key) -> luabind::object { return LuaGet(props, key.c_str()); };
  auto asProperty = [&](const luabind::object& p) -> LuaProperty { return luabind::object_cast<LuaProperty>(p); };

  std::string key;
  std::unique_ptr<Serialization::ParserState> child;
  bool wrongKind = false;
  while (state.NextMember(&key, &child, &wrongKind)) {
    const luabind::object declared = declaration(key);
    if (luabind::type(declared) == LUA_TNIL) state.UnknownKey(key);
    remaining.erase(key);
    const LuaProperty p = asProperty(declared);
    switch (p.type) {
      case LuaProperty::BOOL: {
        // Starts from the declared default, so a read that stores nothing leaves the default in
        // place. The numeric cases work the same way.
        bool value = p.boolValue;
        child->ReadBool(&value, false);
        SetField(key, luabind::object(L, value));
        break;
      }
      case LuaProperty::INT: {
        std::int64_t value = p.intValue;
        child->ReadInt64(&value, false);
        // Passed to Lua as a double, which is exact up to 2^53: 9007199254740993 arrives as
        // 9007199254740992.
        SetField(key, luabind::object(L, static_cast<double>(value)));
        break;
      }
      case LuaProperty::UINT: {
        std::uint64_t value = p.uintValue;
        child->ReadUInt64(&value, false);
        SetField(key, luabind::object(L, static_cast<double>(value)));
        break;
      }
      case LuaProperty::FLOAT: {
        double value = p.floatValue;
        child->ReadDouble(&value, false);
        SetField(key, luabind::object(L, value));
        break;
      }
      case LuaProperty::STRING: {
        std::string value = p.stringValue;
        // Assigned again after a failed read, so nothing the read may have left in value is used.
        if (!child->ReadString(&value, false)) value = p.stringValue;
        SetField(key, luabind::object(L, value));
        break;
      }
      case LuaProperty::VECTOR:
      case LuaProperty::QUAT: {
        float value[4] = {0, 0, 0, 0};
        if (!child->ReadFloatArray(value, p.dims)) {
          // The declaration holds four floats whatever its dims claim.
          for (std::uint32_t i = 0; i < 4; ++i) value[i] = i < p.dims ? p.floats[i] : 0.0f;
        }
        // Quaternions also arrive as a Vector in x, y, z, w order. If the read fails with dims 2
        // and defaults 1, 2, 3, 4, the field becomes 1, 2, 0, 0.
        SetField(key, luabind::object(L, Vector(value[0], value[1], value[2], value[3])));
        break;
      }
      case LuaProperty::KEY: {
        std::uint16_t code = p.keyCode;
        std::int32_t binding = p.keyBinding;
        std::string member, bindingName;
        bool hasBinding = false;
        std::unique_ptr<Serialization::ParserState> part;
        bool notObject = false;
        while (child->NextMember(&member, &part, &notObject)) {
          if (member == "Key") {
            std::int32_t read = 0;
            part->ReadInt32(&read, true);
            code = static_cast<std::uint16_t>(read);
          } else if (member == "Binding") {
            part->ReadString(&bindingName, true);
            hasBinding = true;
          } else {
            child->UnknownKey(member);
          }
        }
        // Done after the loop because the binding is created with the final code, and "Binding"
        // may come before "Key" in the data.
        if (hasBinding) binding = static_cast<std::int32_t>(KeyBindingRegistry::GetOrCreate(bindingName, code));
        SetField(key, MakeKey(code, binding));
        break;
      }
      default:
        throw Exception("Unimplemented property deserialization");
    }
  }
  // NextMember reports data of the wrong kind through this flag, so it is examined once the loop
  // has ended.
  if (wrongKind) state.Error("the data of the script component must be a table");

  for (const std::string& name : remaining) {
    const LuaProperty p = asProperty(declaration(name));
    switch (p.type) {
      case LuaProperty::BOOL:
        SetField(name, luabind::object(L, p.boolValue));
        break;
      case LuaProperty::INT:
        SetField(name, luabind::object(L, static_cast<double>(p.intValue)));
        break;
      case LuaProperty::UINT:
        SetField(name, luabind::object(L, static_cast<double>(p.uintValue)));
        break;
      case LuaProperty::FLOAT:
        SetField(name, luabind::object(L, p.floatValue));
        break;
      case LuaProperty::STRING:
        SetField(name, luabind::object(L, p.stringValue));
        break;
      case LuaProperty::VECTOR:
      case LuaProperty::QUAT:
        SetField(name, luabind::object(L, Vector(p.floats[0], p.floats[1], p.floats[2], p.floats[3])));
        break;
      case LuaProperty::KEY:
        SetField(name, MakeKey(p.keyCode, p.keyBinding));
        break;
      default:
        throw Exception("Unimplemented property deserialization");
    }
  }
}

std::uint32_t LuaComponent::MakeConnection(EventHierarchy* connector, const luabind::object& event,
                                           const luabind::object& handler) {
  lua_State* L = RequireState(instance_);
  // Converted before the null check, because the error for a null connector names the event.
  const EventId id = EventIdOf(L, event);
  if (!connector) {
    throw Exception("Failed to connect event " + EventId::GetName(id) + " because the connector was null");
  }
  if (luabind::type(handler) != LUA_TFUNCTION) throw luabind::cast_failed(L, typeid(luabind::object));
  ConnectionRecord record = connector->Connect(id, std::make_shared<LuaConnection>(LuaRef::From(handler), instance_));
  // Taken from a counter and not from the map's size, so breaking a connection does not give its
  // number to the next one.
  const std::uint32_t handle = nextConnection_++;
  connections_.emplace(handle, std::move(record));
  return handle;
}

// Erasing the record ends the connection; a handle that is unknown or already broken is ignored.
void LuaComponent::BreakConnection(std::uint32_t handle) { connections_.erase(handle); }

// ---- Connection ----

LuaConnection::LuaConnection(LuaRef handler, LuaRef instance)
    : handler_(std::move(handler)), instance_(std::move(instance)), reader_(false) {
  if (lua_State* L = handler_.State()) {
    handler_.Push(L);
    // The handler is examined once per connection, and Invoke passes the result to PushLua at each
    // delivery. With a closed state it stays false.
    reader_ = OnlyReadsParameter(L, -1, 1);
    lua_pop(L, 1);
  }
}

LuaConnection::~LuaConnection() = default;

void LuaConnection::Invoke(Event& event) {
  lua_State* L = handler_.State();
  if (!L) return;
  // handler(instance, event), straight from the registry references; a Lua
  // error leaves its message on the stack, as the binding library's calls do.
  handler_.Push(L);
  instance_.Push(L);
  try {
    event.PushLua(L, reader_);
  } catch (...) {
    // Takes the handler and the instance off again, so a failed push leaves the stack as it was.
    lua_pop(L, 2);
    throw;
  }
  // The call consumes the handler and both arguments and keeps no results, so a handler's return
  // values are dropped.
  if (lua_pcall(L, 2, 0, 0) != 0) throw luabind::error(L);
}
