#pragma once
// Lua templates: a resource URI whose host is "lua" names a Lua module whose
// "call" method computes the resource's value:
// scheme://lua/folders/module?key=value&key=value#fragment
#include <string>
#include <luabind/object_fwd.hpp>
#include "foundation/Value.h"
#include "win32/Uri.h"

struct lua_State;

// Runs the template in the current game's Lua state, on the calling thread
// (templates load on the game thread). Any failure, no current game
// included, throws Exception "Failed to process a lua template " + module,
// with the cause as inner exception.
Serialization::Value ProcessLuaTemplate(IUri* uri, const std::u16string& path);
// The same in a given Lua state (null: no game is running).
Serialization::Value ProcessLuaTemplate(lua_State* L, IUri* uri, const std::u16string& path);

// One "key=value" piece of the query into the argument table: a value with
// a decimal number in front becomes that number ("12abc" gives 12); "$frag"
// becomes the URI's fragment; any other value stays text ("nan", "inf" and
// hexadecimal included). A piece without "=" is ignored. A number out of the
// range of a double throws Exception.
void ParseTemplateParameter(luabind::object& arguments, const std::u16string& piece, IUri* uri);
