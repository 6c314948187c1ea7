/*
 * Publishes the "input" module to Lua: three name tables, the text input event, the key class and
 * the keyboard manager. A name table is an empty native class whose enum constants are the codes,
 * so a script reads a code as a field of the class. Once the classes exist, their metatables are
 * replaced so that an unknown name reads as nil instead of raising an error. The binding file's
 * label lookup goes through these same tables.
 */
#include "input/InputBindings.h"
#include <luabind/luabind.hpp>
#include <stdexcept>
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "input/InputKey.h"
#include "input/KeyEvents.h"
#include "input/KeyNames.h"
#include "input/KeyboardManager.h"

namespace {
// The empty native types behind the name tables.
struct KeyboardKeyList {};
// Each table needs a C++ type of its own, as luabind keeps one class per type.
struct MouseButtons {};
struct GamepadButtons {};

template <typename T>
luabind::class_<T> NameTable(const char* name, const std::vector<KeyName>& names) {
  luabind::class_<T> table(name);
  // The names live as long as the process, as the binding library needs.
  for (const KeyName& entry : names) {
    table.enum_("names")[luabind::value(entry.name.c_str(), static_cast<int>(entry.code))];
  }
  return table;
}

std::u16string ScriptText(const std::string& text, const char* what) {
  try {
    // Invalid UTF-8 is turned into the engine's exception here, with the name of the argument at
    // fault.
    return Utf8ToWide(text);
  } catch (const std::range_error&) {
    throw Exception(std::string("input_text: the ") + what + " is not UTF-8");
  }
}

void InputText(KeyboardManager& keyboard, const std::string& text, const std::string& interruptChars) {
  // Both texts are converted before the call, so bad interrupt characters stop the input before it
  // starts.
  keyboard.InputText(ScriptText(text, "text"), ScriptText(interruptChars, "interrupt characters"));
}

// __index of a name table: the binding library's answer, or nil in place of
// its error.
int IndexOrNil(lua_State* L) {
  // The upvalue is the original __index; it is called with the same object and key that Lua passed
  // in.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    // The error message gives way to nil, so there is exactly one result either way.
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  return 1;
}
}  // namespace

void AnswerNilForUnknownNames(lua_State* L, const char* module, const char* className) {
  // If the module or the class is not there, nothing is changed; the stack height is restored in
  // any case.
  const int top = lua_gettop(L);
  lua_getglobal(L, module);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, className);
    // The class's own copy of the shared class metatable, so other classes
    // keep their behaviour.
    if (lua_isuserdata(L, -1) && lua_getmetatable(L, -1)) {
      lua_newtable(L);
      lua_pushnil(L);
      // Here -3 is the shared metatable, below the copy and the key. Each pass duplicates the key,
      // because lua_rawset uses up one and lua_next needs the other to go on.
      while (lua_next(L, -3) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
      }
      // Pushed twice: the second is used up in fetching the old __index from the shared metatable,
      // the first is the key under which the wrapping closure is stored in the copy.
      lua_pushliteral(L, "__index");
      lua_pushliteral(L, "__index");
      lua_rawget(L, -4);
      lua_pushcclosure(L, &IndexOrNil, 1);
      lua_rawset(L, -3);
      lua_setmetatable(L, -3);
    }
  }
  lua_settop(L, top);
}

void RegisterInputModule(lua_State* L) {
  using namespace luabind;
  module(L, "input")[(NameTable<KeyboardKeyList>("Keys", KeyboardKeyNames()),
                      NameTable<MouseButtons>("MouseButtons", MouseButtonNames()),
                      NameTable<GamepadButtons>("Buttons", GamepadButtonNames()),
                      class_<TextInputEvent, Event>("TextInputEvent")
                          .property("text", &TextInputEvent::Utf8Text)
                          .def_readonly("interrupted", &TextInputEvent::interrupted)
                          .def_readonly("interrupt_key", &TextInputEvent::interrupt_key),
                      class_<InputKey>("Key")
                          .property("down", &InputKey::Down)
                          .property("up", &InputKey::Up)
                          .property("triggered", &InputKey::Triggered)
                          .property("released", &InputKey::Released)
                          .property("hold_time", &InputKey::HoldTime)
                          .property("key_code", &InputKey::KeyCode),
                      class_<KeyboardManager, System>("KeyboardManager")
                          .def("input_text", &InputText)
                          .def("cancel_input", &KeyboardManager::CancelInput))];
  // Must follow the registration, since it finds the classes by name in the finished module table.
  for (const char* table : {"Keys", "MouseButtons", "Buttons"}) AnswerNilForUnknownNames(L, "input", table);
}
