#include "foundation/LuaValues.h"
#include <string>
#include <unordered_set>
extern "C" {
#include <lua.h>
}
#include <luabind/error.hpp>
#include "foundation/Exception.h"

namespace Serialization {

namespace {
// Thrown inside the walk when a called function fails; the walk's entry
// turns it into luabind::error once the stack is put back in order.
struct LuaCallFailed {};

[[noreturn]] void ThrowTooDeep() {
  throw Exception("Lua value nested deeper than " + std::to_string(maxDepth) + " levels");
}

void EnsureStack(lua_State* L, int slots) {
  if (!lua_checkstack(L, slots)) throw Exception("Lua stack exhausted while converting a value");
}

class FromLua {
 public:
  explicit FromLua(lua_State* L) : L(L) {}

  Value Convert(int index, std::uint32_t depth) {
    switch (lua_type(L, index)) {
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length);
        return Value::FromString(std::string(bytes, length));
      }
      case LUA_TNUMBER:
        return Value::FromDouble(static_cast<double>(lua_tonumber(L, index)));
      case LUA_TBOOLEAN:
        return Value::FromBool(lua_toboolean(L, index) != 0);
      case LUA_TFUNCTION:
        return Call(index, depth);
      case LUA_TTABLE:
        return Table(index, depth);
      default:
        return Value();
    }
  }

 private:
  Value Call(int index, std::uint32_t depth) {
    // A result that is again a function counts as one level deeper, so a
    // function returning itself ends in the depth error.
    if (depth > maxDepth) ThrowTooDeep();
    EnsureStack(L, 2);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 0, 1, 0) != 0) throw LuaCallFailed{};
    Value result = Convert(lua_gettop(L), depth + 1);
    lua_pop(L, 1);
    return result;
  }

  Value Table(int index, std::uint32_t depth) {
    if (depth > maxDepth) ThrowTooDeep();
    const void* identity = lua_topointer(L, index);
    if (!open_.insert(identity).second) throw Exception("A Lua table that contains itself cannot become a value");
    EnsureStack(L, 4);

    Value result;
    Array* array = nullptr;
    Object* object = nullptr;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      const int key = lua_gettop(L) - 1;
      const int value = key + 1;
      if (result.IsNil()) {
        result = lua_type(L, key) == LUA_TNUMBER ? Value::NewArray() : Value::NewObject();
        result.TryAsArray(&array);
        result.TryAsObject(&object);
      }
      if (array) {
        array->Push(Convert(value, depth + 1));
      } else {
        std::string name;
        if (KeyText(key, &name)) object->Set(std::move(name), Convert(value, depth + 1));
      }
      lua_pop(L, 1);
    }
    open_.erase(identity);
    return result.IsNil() ? Value::NewObject() : result;
  }

  // The key as lua_tolstring gives it, taken from a copy: converting the key
  // itself would break the traversal. Booleans give "true" and "false";
  // keys of other types have no text and their members are left out.
  bool KeyText(int key, std::string* out) {
    switch (lua_type(L, key)) {
      case LUA_TSTRING:
      case LUA_TNUMBER: {
        lua_pushvalue(L, key);
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        out->assign(bytes, length);
        lua_pop(L, 1);
        return true;
      }
      case LUA_TBOOLEAN:
        *out = lua_toboolean(L, key) ? "true" : "false";
        return true;
      default:
        return false;
    }
  }

  lua_State* L;
  std::unordered_set<const void*> open_;  // tables on the path being converted
};

void Push(lua_State* L, const Value& value, std::uint32_t depth) {
  EnsureStack(L, 3);
  switch (value.GetType()) {
    case Kind::Object: {
      if (depth > maxDepth) ThrowTooDeep();
      const Object& object = value.AsObject();
      lua_createtable(L, 0, static_cast<int>(object.Size()));
      for (const auto& [key, member] : object) {
        lua_pushlstring(L, key.data(), key.size());
        Push(L, member, depth + 1);
        lua_rawset(L, -3);
      }
      return;
    }
    case Kind::Array: {
      if (depth > maxDepth) ThrowTooDeep();
      const Array& array = value.AsArray();
      lua_createtable(L, static_cast<int>(array.Size()), 0);
      int i = 0;
      for (const Value& element : array) {
        Push(L, element, depth + 1);
        lua_rawseti(L, -2, ++i);
      }
      return;
    }
    case Kind::String: {
      const std::string& text = value.AsString().Get();
      lua_pushlstring(L, text.data(), text.size());
      return;
    }
    case Kind::Number:
      lua_pushnumber(L, static_cast<lua_Number>(value.AsNumber().AsDouble()));
      return;
    case Kind::Bool:
      lua_pushboolean(L, value.AsBool().Get() ? 1 : 0);
      return;
    default:
      lua_pushnil(L);
      return;
  }
}
}  // namespace

void PushValue(lua_State* L, const Value& value) {
  const int top = lua_gettop(L);
  try {
    Push(L, value, 1);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

Value ValueFromLuaStack(lua_State* L, int index) {
  const int top = lua_gettop(L);
  if (index < 0 && index > LUA_REGISTRYINDEX) index = top + index + 1;
  try {
    FromLua walk(L);
    return walk.Convert(index, 1);
  } catch (const LuaCallFailed&) {
    // Keep only the function's error above what the caller had.
    lua_insert(L, top + 1);
    lua_settop(L, top + 1);
    throw luabind::error(L);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

}  // namespace Serialization
