#pragma once
// A reference to a Lua value in the registry of a Lua state, safe to drop
// after the state has closed (then it does nothing), so that components and
// factories that outlive their state do not touch it.
#include <memory>
#include <luabind/object_fwd.hpp>
#include "foundation/Export.h"

struct lua_State;

class QUORVEL_EXPORT LuaRef {
 public:
  LuaRef() = default;
  // A reference to the value on top of L's stack, which is popped.
  static LuaRef FromTop(lua_State* L);
  static LuaRef From(const luabind::object& value);
  LuaRef(const LuaRef& other);
  LuaRef& operator=(const LuaRef& other);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(LuaRef&& other) noexcept;
  ~LuaRef();

  // Whether it refers to a value of a state that is still open.
  bool Usable() const { return L_ && alive_ && *alive_; }
  // The state's main thread; null when not usable.
  lua_State* State() const { return Usable() ? L_ : nullptr; }
  // Pushes the value (nil when not usable).
  void Push(lua_State* L) const;
  luabind::object Get() const;
  void Reset();

 private:
  lua_State* L_ = nullptr;
  int ref_ = -1;
  std::shared_ptr<bool> alive_;
};

// True from the state's first use here until it closes; shared by every
// LuaRef of the state.
QUORVEL_EXPORT std::shared_ptr<bool> LuaStateAlive(lua_State* L);

// Table access through protected calls, so that a metamethod raising an
// error cannot unwind through native frames; a Lua error throws
// luabind::error with its message on the stack.
QUORVEL_EXPORT luabind::object LuaGet(const luabind::object& table, const char* key);
QUORVEL_EXPORT luabind::object LuaGet(const luabind::object& table, const luabind::object& key);
QUORVEL_EXPORT void LuaSet(const luabind::object& table, const luabind::object& key, const luabind::object& value);
// A nil of L.
QUORVEL_EXPORT luabind::object LuaNil(lua_State* L);
