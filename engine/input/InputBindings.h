#pragma once
// The Lua module "input": the key, mouse-button and gamepad-button names,
// "Key", "TextInputEvent" and the keyboard system's class. Registered into
// every Lua state the engine makes, whether or not the game has a keyboard.
struct lua_State;

void RegisterInputModule(lua_State* L);

// Gives a class table of a module (a class with constants only) nil for a
// name it does not know, where the binding library raises an error.
void AnswerNilForUnknownNames(lua_State* L, const char* module, const char* className);
