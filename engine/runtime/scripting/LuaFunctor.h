#pragma once
// Native callables handed to Lua. Each signature is a Lua class of its own
// (registered by BindUtilities); its __call converts the Lua arguments, calls
// the held function and pushes the result.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <luabind/object.hpp>

namespace LuaConversion {

// A nil object bound to L (a default object has no state to push into).
luabind::object Nil(lua_State* L);

inline luabind::object ToLua(lua_State* L, int value) { return luabind::object(L, value); }
inline luabind::object ToLua(lua_State* L, const std::string& value) { return luabind::object(L, value); }
inline luabind::object ToLua(lua_State* L, const std::optional<std::string>& value) {
  return value ? luabind::object(L, *value) : Nil(L);
}
// A pair becomes one table: {first, second} by position and by name.
luabind::object ToLua(lua_State* L, const std::pair<std::string, std::string>& value);
luabind::object ToLua(lua_State* L, const std::pair<luabind::object, luabind::object>& value);
// An object without a state (default constructed) is nil.
luabind::object ToLua(lua_State* L, const luabind::object& value);

}  // namespace LuaConversion

template <class R, class... Args>
class LuaFunctor {
 public:
  using Function = std::function<R(Args...)>;

  LuaFunctor() = default;
  explicit LuaFunctor(Function function) : function_(std::move(function)) {}

  // The Lua __call. An empty function throws std::bad_function_call.
  luabind::object Call(lua_State* L, Args... args) const {
    return LuaConversion::ToLua(L, function_(std::move(args)...));
  }

  explicit operator bool() const noexcept { return static_cast<bool>(function_); }

 private:
  Function function_;
};

// The signatures that scripts can receive; their Lua class names follow the
// pattern "LuaFunctor" + result + "_" + each argument.
using LuaFunctorInt = LuaFunctor<int>;
using LuaFunctorString = LuaFunctor<std::string>;
using LuaFunctorOptString = LuaFunctor<std::optional<std::string>>;
using LuaFunctorOptStringObjectObject = LuaFunctor<std::optional<std::string>, luabind::object, luabind::object>;
using LuaFunctorStringPair = LuaFunctor<std::pair<std::string, std::string>>;
using LuaFunctorObjectPair = LuaFunctor<std::pair<luabind::object, luabind::object>>;
using LuaFunctorObjectPairObject = LuaFunctor<std::pair<luabind::object, luabind::object>, luabind::object>;
using LuaFunctorObjectPairObjectObject =
    LuaFunctor<std::pair<luabind::object, luabind::object>, luabind::object, luabind::object>;
using LuaFunctorObject = LuaFunctor<luabind::object>;
using LuaFunctorObjectObject = LuaFunctor<luabind::object, luabind::object>;
using LuaFunctorObjectObjectObject = LuaFunctor<luabind::object, luabind::object, luabind::object>;

// Pushes a functor to Lua as a new object that Lua owns. The functor's class
// must be registered in L (BindUtilities).
template <class R, class... Args>
void PushFunctor(lua_State* L, std::function<R(Args...)> function) {
  luabind::object(L, LuaFunctor<R, Args...>(std::move(function))).push(L);
}
