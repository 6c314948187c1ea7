#include "runtime/ConsoleBindings.h"
#include <luabind/luabind.hpp>
#include <string>
#include "runtime/PrintedLines.h"

namespace {
// Compiles MoonScript text with the game's "moonscript.base"; the chunk is
// returned, not run. Lua errors of either call reach the caller.
luabind::object Eval(lua_State* L, const std::string& code) {
  luabind::object moonscript = luabind::call_function<luabind::object>(L, "require", "moonscript.base");
  luabind::object compiled = luabind::call_function<luabind::object>(moonscript["loadstring"], code);
  return compiled;
}

// Two results: whether a line was queued, and the line.
int ReadPrinted(lua_State* L) {
  const auto line = PrintedLines::ReadPrinted();
  lua_pushboolean(L, line.has_value());
  const std::string& text = line ? *line : std::string();
  lua_pushlstring(L, text.data(), text.size());
  return 2;
}

void Print(const std::string& text) { PrintedLines::Print(text); }
void PrintLine(const std::string& text) { PrintedLines::PrintLine(text); }
}  // namespace

void BindConsole(lua_State* L) {
  using namespace luabind;
  module(L, "console")[(def("eval", &Eval), def("print", &Print), def("println", &PrintLine))];
  // A plain C function for the two results.
  lua_getglobal(L, "console");
  lua_pushcfunction(L, &ReadPrinted);
  lua_setfield(L, -2, "read_printed");
  lua_pop(L, 1);
}
