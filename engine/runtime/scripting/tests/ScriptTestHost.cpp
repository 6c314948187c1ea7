/*
 * Sets up a Lua state for script tests and runs Lua case lists in it. The constructor moves the
 * process into a fresh temporary folder, redirects some environment variables, installs a scripted
 * shell and registers the modules and test functions; the destructor puts the surroundings back.
 * Scripts use the test functions to queue dialog answers and to read back what the shell recorded.
 * The environment and the working directory belong to the whole process, so hosts alive at the
 * same time share them.
 */
#include "ScriptTestHost.h"
#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <stdexcept>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/exception_handler.hpp>
#include <luabind/luabind.hpp>
#include "foundation/Exception.h"
#include "runtime/math/MathBindings.h"
#include "runtime/scripting/LuaFunctor.h"
#include "runtime/scripting/ScriptBindings.h"

namespace {

// The constructor saves these before overriding them and the destructor restores them. A variable
// overridden there but not listed here would keep its test value afterwards.
const char* const kEnvironment[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// Works only in functions set up by Register, which stores the shell as upvalue 1. Light userdata
// owns nothing, so the shell must outlive every call.
ScriptedShell* ShellOf(lua_State* L) { return static_cast<ScriptedShell*>(lua_touserdata(L, lua_upvalueindex(1))); }

// test_setenv(name, value or nil)
int SetEnvironment(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // A nil or absent value removes the variable, which differs from setting it to an empty string.
  if (lua_isnoneornil(L, 2)) {
    ::unsetenv(name);
  } else {
    ::setenv(name, luaL_checkstring(L, 2), 1);
  }
  return 0;
}

// test_chdir(path)
int ChangeDirectory(lua_State* L) {
  // luaL_error does not return; the return statement only completes the function's form.
  if (::chdir(luaL_checkstring(L, 1)) != 0) return luaL_error(L, "cannot enter %s", lua_tostring(L, 1));
  return 0;
}

// test_message_boxes(): {{text, caption, type, owner_null}, ...}
int MessageBoxes(lua_State* L) {
  const ScriptedShell* shell = ShellOf(L);
  lua_createtable(L, static_cast<int>(shell->boxes.size()), 0);
  int i = 0;
  for (const auto& box : shell->boxes) {
    lua_createtable(L, 0, 4);
    // Passing the length keeps zero bytes inside the text, where lua_pushstring would stop at the
    // first one.
    lua_pushlstring(L, box.text.data(), box.text.size());
    lua_setfield(L, -2, "text");
    lua_pushlstring(L, box.caption.data(), box.caption.size());
    lua_setfield(L, -2, "caption");
    lua_pushnumber(L, box.type);
    lua_setfield(L, -2, "type");
    lua_pushboolean(L, box.ownerNull);
    lua_setfield(L, -2, "owner_null");
    // Pops the finished box table, leaving the result list on top for the next round. The
    // pre-increment makes the first index 1, as Lua arrays expect.
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

// test_dialog_answers(a, b, ...): each a path, false for cancel, or "!throw".
int DialogAnswers(lua_State* L) {
  ScriptedShell* shell = ShellOf(L);
  // Each call replaces the queue, so unused answers from an earlier case do not carry over.
  shell->answers.clear();
  for (int i = 1; i <= lua_gettop(L); ++i) {
    // lua_isstring also accepts numbers, which are queued as their text; false and nil become a
    // cancel.
    if (lua_isstring(L, i)) {
      shell->answers.emplace_back(lua_tostring(L, i));
    } else {
      shell->answers.emplace_back(std::nullopt);
    }
  }
  return 0;
}

// test_dialogs(): {{save, folder, filters = {{name, pattern}, ...}}, ...}
int Dialogs(lua_State* L) {
  const ScriptedShell* shell = ShellOf(L);
  lua_newtable(L);
  int i = 0;
  for (const auto& request : shell->dialogs) {
    lua_newtable(L);
    lua_pushboolean(L, request.save);
    lua_setfield(L, -2, "save");
    lua_pushstring(L, request.initialFolder.c_str());
    lua_setfield(L, -2, "folder");
    lua_newtable(L);
    int j = 0;
    for (const auto& filter : request.filters) {
      lua_newtable(L);
      lua_pushstring(L, filter.name.c_str());
      lua_setfield(L, -2, "name");
      lua_pushstring(L, filter.pattern.c_str());
      lua_setfield(L, -2, "pattern");
      // The stack now holds the result list, the request, its filter list and this filter. Each
      // store pops the top table into the one below it.
      lua_rawseti(L, -2, ++j);
    }
    lua_setfield(L, -2, "filters");
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

// The closure takes the shell pointer as its single upvalue, the slot that ShellOf reads.
void Register(lua_State* L, const char* name, lua_CFunction function, ScriptedShell* shell) {
  lua_pushlightuserdata(L, shell);
  lua_pushcclosure(L, function, 1);
  lua_setglobal(L, name);
}

// One functor of every kind the scripts can receive, in the global "test_functors".
void PushTestFunctors(lua_State* L) {
  using luabind::object;
  object functors = luabind::newtable(L);
  functors["int"] = LuaFunctorInt([] { return 42; });
  functors["string"] = LuaFunctorString([] { return std::string("text"); });
  functors["optstring"] = LuaFunctorOptString([] { return std::optional<std::string>("some"); });
  functors["optstring_none"] = LuaFunctorOptString([] { return std::optional<std::string>(); });
  functors["optstring_object_object"] =
      LuaFunctorOptStringObjectObject([](object a, object b) -> std::optional<std::string> {
        // Anything but two strings gives no value, which Call turns into nil; "a" and "b" give
        // "ab".
        if (luabind::type(a) != LUA_TSTRING || luabind::type(b) != LUA_TSTRING) return std::nullopt;
        return luabind::object_cast<std::string>(a) + luabind::object_cast<std::string>(b);
      });
  functors["stringpair"] =
      LuaFunctorStringPair([] { return std::make_pair(std::string("left"), std::string("right")); });
  // The lambda keeps L to build its values, so it must not run once that state is closed.
  functors["objectpair"] = LuaFunctorObjectPair([L] { return std::make_pair(object(L, 1), object(L, "one")); });
  functors["objectpair_object"] = LuaFunctorObjectPairObject([](object v) { return std::make_pair(v, v); });
  // The order is reversed: arguments 1 and 2 give a table with first = 2 and second = 1.
  functors["objectpair_object_object"] =
      LuaFunctorObjectPairObjectObject([](object a, object b) { return std::make_pair(b, a); });
  functors["object"] = LuaFunctorObject([L] { return object(L, 2.5); });
  functors["object_object"] = LuaFunctorObjectObject([](object v) { return v; });
  functors["object_object_object"] = LuaFunctorObjectObjectObject([](object, object b) { return b; });
  functors["empty"] = LuaFunctorInt();
  functors.push(L);
  lua_setglobal(L, "test_functors");
}

void TranslateException(lua_State* L, const Exception& e) { Exception::FormatChain(L, e); }

std::string DataDir() { return (std::filesystem::path(__FILE__).parent_path() / "data").generic_string(); }

}  // namespace

int ScriptedShell::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  boxes.push_back({owner == nullptr, text, caption, type});
  return IDOK;
}

std::optional<std::string> ScriptedShell::FileDialog(const FileDialogRequest& request) {
  // Recorded before any answer is taken, so a cancelled or throwing dialog still shows up in
  // test_dialogs().
  dialogs.push_back(request);
  if (answers.empty()) return std::nullopt;
  std::optional<std::string> answer = answers.front();
  // Removed before the check below, so a throwing dialog uses up its answer and the next request
  // gets the following one.
  answers.erase(answers.begin());
  if (answer == "!throw") throw std::runtime_error("the dialog broke");
  return answer;
}

ScriptTestHost::ScriptTestHost() {
  // luabind keeps its exception handlers for the whole process, so the static registers this one
  // only once, however many hosts are made.
  static const bool translated = [] {
    luabind::register_exception_handler<Exception>(&TranslateException);
    return true;
  }();
  (void)translated;

  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/quorvel-scripting-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
  for (const char* name : kEnvironment) {
    const char* value = std::getenv(name);
    // An unset variable is stored as nullopt, which tells the destructor to unset it again.
    savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::filesystem::create_directories(root_ + "/work");
  ::setenv("HOME", (root_ + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  previousDir_ = std::filesystem::current_path().string();
  std::filesystem::current_path(root_ + "/work");

  shell_ = std::make_shared<ScriptedShell>();
  previousShell_ = SetShellProvider(shell_);

  L = luaL_newstate();
  luaL_openlibs(L);
  // Has to precede the registrations below, which rely on the data luabind sets up in the state.
  luabind::open(L);
  // luaL_openlibs has already created a "math" table, and luabind adds to an existing table of
  // that name.
  luabind::module(L, "math")[BindMath()];
  BindUtilities(L);
  BindFileSystemModule(L);
  BindActions(L);

  lua_pushstring(L, root_.c_str());
  lua_setglobal(L, "TEST_ROOT");
  lua_pushstring(L, DataDir().c_str());
  lua_setglobal(L, "DATA_DIR");
  Register(L, "test_setenv", &SetEnvironment, shell_.get());
  Register(L, "test_chdir", &ChangeDirectory, shell_.get());
  Register(L, "test_message_boxes", &MessageBoxes, shell_.get());
  Register(L, "test_dialog_answers", &DialogAnswers, shell_.get());
  Register(L, "test_dialogs", &Dialogs, shell_.get());
  // Needs BindUtilities to have run, because the functors are stored as objects of the classes
  // registered there.
  PushTestFunctors(L);
}

ScriptTestHost::~ScriptTestHost() {
  // The state closes while shell_ still exists, since its closures hold raw pointers to that
  // shell.
  lua_close(L);
  SetShellProvider(previousShell_);
  std::error_code ec;
  // Leaves the temporary folder before it is deleted. The error_code overloads report failure
  // through ec, so a failed cleanup does not throw from the destructor.
  std::filesystem::current_path(previousDir_, ec);
  for (const auto& [name, value] : savedEnvironment_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::filesystem::remove_all(root_, ec);
}

std::vector<std::string> ScriptTestHost::RunCases(const std::string& name) {
  const std::string harness = DataDir() + "/harness.lua";
  const std::string script = DataDir() + "/" + name;
  if (luaL_dofile(L, harness.c_str()) != 0) {
    // Copied before the pop, as Lua guarantees the pointer only while the value is on the stack.
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return {"harness: " + error};
  }
  // lua_pcall expects the function below its arguments, so run_cases is pushed before the chunk
  // and the name.
  lua_getglobal(L, "run_cases");
  if (luaL_loadfile(L, script.c_str()) != 0) {
    std::string error = lua_tostring(L, -1);
    // Removes both the load error and the run_cases function waiting beneath it.
    lua_pop(L, 2);
    return {error};
  }
  lua_pushstring(L, name.c_str());
  // run_cases(chunk, name) runs the chunk for its case list and returns the
  // failure messages.
  if (lua_pcall(L, 2, 1, 0) != 0) {
    std::string error = lua_tostring(L, -1);
    // A failed lua_pcall has already removed the function and its arguments, so only the message
    // is left to pop.
    lua_pop(L, 1);
    return {error};
  }
  std::vector<std::string> failures;
  const int count = static_cast<int>(lua_objlen(L, -1));
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, -1, i);
    failures.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  // Drops the result list, leaving the stack as it was before the call so that the host can run
  // another script.
  lua_pop(L, 1);
  return failures;
}
