/*
 * Keeps Lua values alive for C++ by storing them in the registry under integer references, and
 * wraps table access in protected calls. Each state has one shared flag, owned by a registry
 * userdata whose finalizer clears it on closing; a LuaRef checks that flag before it touches the
 * state.
 */
#include "runtime/world/LuaRef.h"
#include <new>
#include <utility>
#include <luabind/get_main_thread.hpp>
#include <luabind/error.hpp>
#include <luabind/object.hpp>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {
// Only the address matters: it is a registry key that no other code can produce by accident.
const char kAliveKey = 0;

int ClearAlive(lua_State* L) {
  auto* flag = static_cast<std::shared_ptr<bool>*>(lua_touserdata(L, 1));
  if (flag) {
    **flag = false;
    // Lua frees the userdata's memory without running C++ destructors, so the shared_ptr is
    // destroyed by hand. The bool lives on while any LuaRef still shares it.
    flag->~shared_ptr();
  }
  return 0;
}

lua_State* MainThread(lua_State* L) {
  // A coroutine can be collected while a reference made in it lives on; the main thread lasts as
  // long as the state.
  lua_State* main = luabind::get_main_thread(L);
  return main ? main : L;
}
}  // namespace

std::shared_ptr<bool> LuaStateAlive(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kAliveKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (auto* flag = static_cast<std::shared_ptr<bool>*>(lua_touserdata(L, -1))) {
    std::shared_ptr<bool> alive = *flag;
    lua_pop(L, 1);
    return alive;
  }
  lua_pop(L, 1);
  // A userdata whose finalizer runs when the state closes.
  void* memory = lua_newuserdata(L, sizeof(std::shared_ptr<bool>));
  auto* flag = new (memory) std::shared_ptr<bool>(std::make_shared<bool>(true));
  lua_newtable(L);
  lua_pushcfunction(L, &ClearAlive);
  lua_setfield(L, -2, "__gc");
  // Attached only after the shared_ptr is built, so the finalizer never meets raw memory.
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<char*>(&kAliveKey));
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return *flag;
}

LuaRef LuaRef::FromTop(lua_State* L) {
  LuaRef result;
  result.L_ = MainThread(L);
  result.alive_ = LuaStateAlive(L);
  // Needs the value back on top, which holds because LuaStateAlive leaves the stack as it found
  // it. For nil, luaL_ref stores nothing and returns -1, the same mark an empty LuaRef carries.
  result.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  return result;
}

LuaRef LuaRef::From(const luabind::object& value) {
  lua_State* L = value.interpreter();
  if (!L) return LuaRef();
  value.push(L);
  return FromTop(L);
}

LuaRef::LuaRef(const LuaRef& other) : L_(other.L_), alive_(other.alive_) {
  if (other.Usable()) {
    other.Push(L_);
    // The copy takes a slot of its own; with a shared one, the first release would free it under
    // the other.
    ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
}

LuaRef& LuaRef::operator=(const LuaRef& other) {
  if (this != &other) {
    LuaRef copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LuaRef::LuaRef(LuaRef&& other) noexcept
    : L_(std::exchange(other.L_, nullptr)), ref_(std::exchange(other.ref_, -1)), alive_(std::move(other.alive_)) {}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
  if (this != &other) {
    Reset();
    L_ = std::exchange(other.L_, nullptr);
    ref_ = std::exchange(other.ref_, -1);
    alive_ = std::move(other.alive_);
  }
  return *this;
}

LuaRef::~LuaRef() { Reset(); }

void LuaRef::Reset() {
  if (Usable() && ref_ != -1) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
  L_ = nullptr;
  ref_ = -1;
  alive_.reset();
}

void LuaRef::Push(lua_State* L) const {
  if (Usable() && ref_ != -1) {
    // The slot number means something only in its own registry, so L must be a thread of the same
    // state.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  } else {
    lua_pushnil(L);
  }
}

luabind::object LuaRef::Get() const {
  // This object is invalid and has no state, unlike a stored nil, which comes back as a valid nil.
  if (!Usable()) return luabind::object();
  Push(L_);
  luabind::object value(luabind::from_stack(L_, -1));
  lua_pop(L_, 1);
  return value;
}

namespace {
int GetField(lua_State* L) {
  // Runs inside lua_pcall with the table at 1 and the key on top; the key is replaced by the
  // result.
  lua_gettable(L, 1);
  return 1;
}

int SetField(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}
}  // namespace

luabind::object LuaGet(const luabind::object& table, const luabind::object& key) {
  lua_State* L = table.interpreter();
  lua_pushcfunction(L, &GetField);
  table.push(L);
  key.push(L);
  if (lua_pcall(L, 2, 1, 0) != 0) throw luabind::error(L);
  luabind::object value(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return value;
}

luabind::object LuaGet(const luabind::object& table, const char* key) {
  return LuaGet(table, luabind::object(table.interpreter(), key));
}

void LuaSet(const luabind::object& table, const luabind::object& key, const luabind::object& value) {
  lua_State* L = table.interpreter();
  lua_pushcfunction(L, &SetField);
  table.push(L);
  key.push(L);
  value.push(L);
  if (lua_pcall(L, 3, 0, 0) != 0) throw luabind::error(L);
}

luabind::object LuaNil(lua_State* L) {
  lua_pushnil(L);
  luabind::object nil(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return nil;
}
