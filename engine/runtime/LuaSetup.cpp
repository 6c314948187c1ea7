#include "foundation/serialization_module/SerializationBindings.h"
#include "runtime/math/MathBindings.h"
#include "runtime/scripting/ScriptBindings.h"
#include "runtime/LuaSetup.h"
#include <iostream>
#include <mutex>
#include <luabind/luabind.hpp>
extern "C" {
#include <lualib.h>
}
#include "foundation/Exception.h"
#include "runtime/ConsoleBindings.h"
#include "runtime/EventBindings.h"
#include "runtime/GameBindings.h"
#include "input/InputBindings.h"
#include "physics/ai/AiGraphBindings.h"
#include "runtime/world/WorldBindings.h"

namespace {
// Writes its text and a line end; nil writes nothing.
int LuaPrintImpl(lua_State* L) {
  std::size_t length = 0;
  const char* text = lua_isnil(L, 1) || lua_isnone(L, 1) ? nullptr : luaL_checklstring(L, 1, &length);
  if (text) {
    std::cout.write(text, static_cast<std::streamsize>(length));
    std::cout << std::endl;
  }
  return 0;
}

void RegisterPrint(lua_State* L) {
  lua_pushcfunction(L, &LuaPrintImpl);
  lua_setglobal(L, "luaprintimpl");
}

// Runs a chunk and ignores its failure.
void RunQuietly(lua_State* L, const char* chunk) {
  if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
}

void PrependToPackagePath(lua_State* L, const char* pattern) {
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "path");
  const char* old = lua_tostring(L, -1);
  const std::string path = std::string(pattern) + ";" + (old ? old : "");
  lua_pop(L, 1);
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

void TranslateException(lua_State* L, const Exception& e) { Exception::FormatChain(L, e); }
}  // namespace

void BindEngine(lua_State* L) {
  // 1.
  luabind::open(L);
  // 2. An Exception leaving a bound function becomes a Lua error carrying
  // its whole chain. luabind keeps its handlers process-wide.
  static std::once_flag translation;
  std::call_once(translation, [] { luabind::register_exception_handler<Exception>(&TranslateException); });
  // 3. Module "math" (the engine's math classes, in the standard table).
  luabind::module(L, "math")[BindMath()];
  // 4. Module "fs".
  BindFileSystemModule(L);
  // 5. The global scope, base classes first:
  RegisterEventClasses(L);  //    Event, EventHierarchy
  RegisterGameClasses(L);   //    System, GameImpl
  BindUtilities(L);         //    the script utility library
  //    Transform, the component base and ComponentFactoryManager;
  BindTransformClasses(L);
  //    Entity and Space;
  BindEntityClasses(L);
  //    LuaComponentImpl, Property, DependencyInjector, register_component;
  BindLuaComponents(L);
  RegisterUpdateEvent(L);  //    UpdateEvent
  //    EntitySystem;
  BindEntitySystemClass(L);
  RegisterPrint(L);  //    luaprintimpl
  // 6. Module "input".
  RegisterInputModule(L);
  // 7. Reactive and Findable.
  BindFindableAndReactive(L);
  // 8. Module "console".
  BindConsole(L);
  // 9. Module "serialization".
  BindSerialization(L);
  // 10. Module "ai_graph".
  RegisterAiGraphModule(L);
  // 11. Module "actions".
  BindActions(L);
  // The system libraries add their own modules when the configuration
  // adds them.
}

void SetupLuaState(lua_State* L) {
  luaL_openlibs(L);
  BindEngine(L);
  RunQuietly(L, "function print(s)\nluaprintimpl(tostring(s))\nend");
  RunQuietly(L,
             "function whatsInThere(m)\nfor k,v in pairs(m) do\nprint(tostring(k) .. \" = \" .. tostring(v))\nend\n"
             "end");
  PrependToPackagePath(L, "./Assets/Scripts/?/init.lua");
  PrependToPackagePath(L, "./Assets/Scripts/?.lua");
}

void RequireModule(lua_State* L, const std::string& name) { luabind::call_function<void>(L, "require", name); }
