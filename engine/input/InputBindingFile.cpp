// The binding file: handlers by name, each a trigger or an axis with its
// bindings to keys, the mouse's relative motion and gamepad buttons, sticks
// and triggers.
#include <charconv>
#include <cmath>
#include <iostream>
#include <string_view>
extern "C" {
#include <lua.h>
}
#include "foundation/Exception.h"
#include "input/InputManager.h"

namespace {
using namespace Serialization;
using Binding = std::shared_ptr<InputManager::InputBinding>;

// A bad binding: only its message is ever shown, so it carries no trace.
[[noreturn]] void Bad(std::string message) { throw Exception(std::move(message), nullptr, Exception::noTrace); }

// Gives null alike for a value that is not an object, a missing key and a nil member, so callers
// need only one check.
const Value* Member(const Value& table, const char* key) {
  Object* object = nullptr;
  const Value* member = nullptr;
  if (!table.TryAsObject(&object) || !object->TryGet(key, &member) || member->IsNil()) return nullptr;
  return member;
}

// The pointer refers to the string inside the table's value, so it must not outlive the table. A
// number is not converted; it counts as no string.
const std::string* StringMember(const Value& table, const char* key) {
  const Value* member = Member(table, key);
  String* text = nullptr;
  return member && member->TryAsString(&text) ? &text->Get() : nullptr;
}

// Optional fields of the wrong type take their defaults.
float NumberOr(const Value& table, const char* key, float fallback) {
  const Value* member = Member(table, key);
  Number* number = nullptr;
  return member && member->TryAsNumber(&number) ? NarrowToFloat(number->AsDouble()) : fallback;
}

// Only a real boolean counts: a 1 or "true" in the file leaves the fallback in place.
bool BoolOr(const Value& table, const char* key, bool fallback) {
  const Value* member = Member(table, key);
  Bool* flag = nullptr;
  return member && member->TryAsBool(&flag) ? flag->Get() : fallback;
}

std::string NumberText(double value) {
  char text[32];
  // Writes the shortest text that reads back as the same number, so 65535 appears as "65535". 32
  // characters are enough for any double, hence no check of the result.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// input.<table>[label] in the game's state, in a protected call: a script
// may have replaced the module. The number found, or why there is none.
struct LabelLookup {
  // False with an empty error means that the lookup ran but gave something other than a number,
  // such as nil for an unknown label.
  bool found = false;
  double number = 0;
  std::string error;
};

int IndexNameTable(lua_State* L) {
  // Arguments: the table's name and the label.
  lua_getglobal(L, "input");
  // Both lookups may run metamethods or raise an error, for instance when input is nil, so this
  // function must only run under lua_pcall. The copied argument is the key, and -2 is the table
  // just below it.
  lua_pushvalue(L, 1);
  lua_gettable(L, -2);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  return 1;
}

LabelLookup LookUpLabel(lua_State* L, const char* table, const std::string& label) {
  LabelLookup lookup;
  // Only labels need Lua; bindings with a numeric key code still work without a state.
  if (!L) {
    lookup.error = "there is no Lua state to look the label up in";
    return lookup;
  }
  // The height is restored at the end, which drops the result or the error message on every path.
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &IndexNameTable);
  lua_pushstring(L, table);
  lua_pushlstring(L, label.data(), label.size());
  if (lua_pcall(L, 2, 1, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    // Copied into a std::string before the stack is reset, as Lua may free the text once it is off
    // the stack.
    lookup.error = message ? message : "a Lua error without a message";
  } else if (lua_type(L, -1) == LUA_TNUMBER) {
    // The type test is exact: a string such as "65", which Lua would convert, is not accepted.
    lookup.found = true;
    lookup.number = lua_tonumber(L, -1);
  }
  lua_settop(L, top);
  return lookup;
}

std::string LabelFailure(const std::string& text, const LabelLookup& lookup) {
  return lookup.error.empty() ? text : text + " (" + lookup.error + ")";
}

// A key code the key table holds: finite and, truncated, 0 to 65534.
std::uint16_t KeyCode(double number) {
  // Tested before the cast, because converting an out-of-range double to a 16-bit integer is
  // undefined. Truncation comes first, so -0.5 passes as 0 and 65534.9 as 65534, while 65535 is
  // refused.
  if (!std::isfinite(number) || std::trunc(number) < 0 || std::trunc(number) > 65534) {
    Bad("Keyboard key code " + NumberText(number) + " is not a key: codes are 0 to 65534");
  }
  return static_cast<std::uint16_t>(number);
}

Binding Keyboard(const Value& binding, lua_State* L, const InputManager::Devices& devices) {
  const Value* key = Member(binding, "Binding");
  if (!key) Bad("Expect<Value>: Keyboard bindings must specify a Binding value");
  double number = 0;
  String* label = nullptr;
  Number* code = nullptr;
  // Text is looked up as a label in input.Keys, and a number is taken as the code itself. Both
  // paths end in the same range check, so a replaced Keys table cannot bring in a code outside it.
  if (key->TryAsString(&label)) {
    const LabelLookup lookup = LookUpLabel(L, "Keys", label->Get());
    if (!lookup.found) Bad(LabelFailure("Unknown keyboard key label " + label->Get(), lookup));
    number = lookup.number;
  } else if (key->TryAsNumber(&code)) {
    // An integer too large for a double to hold exactly is rounded here, but it is far out of
    // range and KeyCode refuses it anyway.
    number = code->isFloating ? code->AsDouble() : static_cast<double>(code->AsInt64());
  } else {
    Bad("Keyboard Binding must be a string or integer");
  }
  const std::uint16_t keyCode = KeyCode(number);
  const float value = NumberOr(binding, "Value", 1.0f);
  const bool triggerOnUp = BoolOr(binding, "TriggerOnUp", false);
  return std::make_shared<InputManager::KeyboardBinding>(devices.keyboard, keyCode, value, triggerOnUp);
}

Binding MouseAxis(const Value& binding, const InputManager::Devices& devices) {
  const std::string* axis = StringMember(binding, "Binding");
  if (!axis) Bad("Expect<String>: Mouse axis Binding must be 'X' or 'Y'");
  // The comparison is exact, so a lowercase 'x' is refused. The axis is passed on as 0 for X and 1
  // for Y.
  if (*axis != "X" && *axis != "Y") Bad("Unknown mouse Binding '" + *axis + "'");
  const float multiplier = NumberOr(binding, "Multiplier", 1.0f);
  return std::make_shared<InputManager::MouseAxisBinding>(devices.mouse, *axis == "X" ? 0 : 1, multiplier);
}

Binding GamepadAxis(const Value& binding, const InputManager::Devices& devices) {
  const float multiplier = NumberOr(binding, "Multiplier", 1.0f);
  const std::string* name = StringMember(binding, "Binding");
  if (!name) Bad("Expect<String>: Gamepad axis binding must specify a Binding for the axis");
  // The name is a side followed by a part. "RightTrigger" loses 5 characters and leaves "Trigger":
  // right is true, the trigger flag is true and the Y flag false. "LeftX" leaves "X", with all
  // three flags false.
  std::string_view rest(*name);
  bool right = false;
  if (rest.starts_with("Left")) {
    rest.remove_prefix(4);
  } else if (rest.starts_with("Right")) {
    right = true;
    rest.remove_prefix(5);
  } else {
    Bad("Unknown axis binding " + *name);
  }
  // The whole rest must match, so "LeftXY" or a bare "Left" is refused.
  if (rest != "Trigger" && rest != "X" && rest != "Y") Bad("Unknown axis binding " + *name);
  return std::make_shared<InputManager::GamepadAxisBinding>(devices.gamepad, right, rest == "Y", rest == "Trigger",
                                                            multiplier);
}

Binding GamepadButton(const Value& binding, lua_State* L, const InputManager::Devices& devices) {
  const std::string* name = StringMember(binding, "Binding");
  if (!name) Bad("Expect<String>: Gamepad Binding must be a string");
  const LabelLookup lookup = LookUpLabel(L, "Buttons", *name);
  if (!lookup.found) Bad(LabelFailure("Unknown gamepad button label " + *name, lookup));
  // Goes through a 64-bit integer since a direct cast from double to 16 bits is undefined for
  // values that do not fit.
  const auto mask = static_cast<std::uint16_t>(SaturatingInt64(lookup.number));
  const bool triggerOnUp = BoolOr(binding, "TriggerOnUp", false);
  return std::make_shared<InputManager::GamepadButtonBinding>(devices.gamepad, mask, triggerOnUp);
}

Binding ReadBinding(const Value& binding, bool axis, lua_State* L, const InputManager::Devices& devices) {
  const std::string* type = StringMember(binding, "Type");
  if (!type) Bad("Expect<String>: Type string must be specified on all input bindings");
  if (*type == "Keyboard") return Keyboard(binding, L, devices);
  // A mouse binding is only accepted on an axis handler; on a trigger handler it falls through to
  // the unsupported type error.
  if (*type == "Mouse" && axis) return MouseAxis(binding, devices);
  if (*type == "Gamepad") return axis ? GamepadAxis(binding, devices) : GamepadButton(binding, L, devices);
  Bad("Unsupported input type " + *type);
}
}  // namespace

// Errors work on two levels. A root that is not a table, or a handler without a valid Type, throws
// out of this function, and the caller gets no handlers at all. A bad binding costs only itself.
// The handlers gather in a local map, so a throw leaves no half-read result behind.
InputManager::Handlers InputManager::ReadHandlers(const Value& root, lua_State* L, const Devices& devices) {
  Object* handlers = nullptr;
  if (!root.TryAsObject(&handlers)) throw Exception("Expect<Object>: The input bindings must be a table of handlers");
  Handlers read;
  for (const auto& [name, data] : *handlers) {
    static const char* const kTypeRule = "Input handler must have a Type of either Axis or Trigger";
    const std::string* type = StringMember(data, "Type");
    if (!type) throw Exception(std::string("Expect<String>: ") + kTypeRule);
    if (*type != "Trigger" && *type != "Axis") throw Exception(kTypeRule);
    auto handler = std::make_shared<InputHandler>();
    handler->isAxis = *type == "Axis";
    Array* bindings = nullptr;
    // A Binding that is missing or not an array is no error: the handler is still stored under its
    // name, with no bindings.
    const Value* list = Member(data, "Binding");
    if (list && list->TryAsArray(&bindings)) {
      for (const Value& binding : *bindings) {
        // The try sits inside the loop so that the bindings after a bad one are still read. Of
        // three bindings with a wrong second one, the handler keeps the first and third, in that
        // order.
        try {
          handler->bindings.push_back(ReadBinding(binding, handler->isAxis, L, devices));
        } catch (const Exception& e) {
          std::cout << "[WARNING] Failed to initialize input binding: " << e.Message() << std::endl;
        }
      }
    }
    read[name] = std::move(handler);
  }
  return read;
}
