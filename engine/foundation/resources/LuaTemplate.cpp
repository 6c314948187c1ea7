/*
 * Computes a resource value by running a Lua module. The last element of the URI path is passed to
 * require, the query is split at '&' into pieces that ParseTemplateParameter stores in an argument
 * table, and the fragment is added to the same table. A short Lua chunk then calls the module with
 * that table, and its result is converted to a Value. Exceptions from these steps are rethrown as
 * one that names the module and carries the cause.
 */
#include "foundation/resources/LuaTemplate.h"
#include <cctype>
#include <charconv>
#include <luabind/luabind.hpp>
#include <luabind/lua_include.hpp>
#include <luabind/object.hpp>
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/ValueLua.h"
#include "foundation/resources/ResourceUri.h"
#include "runtime/Game.h"

namespace {
// The length of the decimal number at the start of text (sign, digits,
// fraction, exponent), 0 when there is none. Unlike the standard
// conversions, "inf", "nan" and hexadecimal are not numbers here.
std::size_t DecimalPrefix(const std::string& text, std::size_t at) {
  const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::size_t i = at;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (digit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (digit(i)) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only when a digit follows it: "12e3" has length 4, but "12em" and "12e+"
  // stop at 2.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (digit(e)) {
      while (digit(e)) ++e;
      i = e;
    }
  }
  return i - at;
}

enum class Parsed { NotANumber, Number, OutOfRange };

// Skips leading white space and converts only the prefix that DecimalPrefix measured, so " 12abc"
// gives 12 and the rest is ignored.
Parsed ParseDecimal(const std::string& text, double* out) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const std::size_t length = DecimalPrefix(text, at);
  if (length == 0) return Parsed::NotANumber;
  const char* first = text.data() + at;
  const char* const last = first + length;
  // "0x1F" is hexadecimal, not the number 0 followed by text.
  const char* const digits = (*first == '+' || *first == '-') ? first + 1 : first;
  if (last - digits == 1 && *digits == '0' && at + length < text.size() &&
      (text[at + length] == 'x' || text[at + length] == 'X')) {
    return Parsed::NotANumber;
  }
  if (*first == '+') ++first;  // from_chars takes no plus sign
  const auto [end, error] = std::from_chars(first, last, *out);
  if (error == std::errc::result_out_of_range) return Parsed::OutOfRange;
  return error == std::errc() && end == last ? Parsed::Number : Parsed::NotANumber;
}

// IUri returns the fragment with its leading '#', which substr(1) drops. A missing or empty
// fragment gives an empty string.
std::string Fragment(IUri* uri) {
  const std::optional<std::u16string> fragment = TryUriComponent(uri, &IUri::GetFragment);
  if (!fragment || fragment->empty()) return {};
  return WideToUtf8(fragment->substr(1));
}
lua_State* CurrentGameLuaState() {
  const Game* game = Game::Current();
  return game ? game->GetLuaState() : nullptr;
}
}  // namespace

void ParseTemplateParameter(luabind::object& arguments, const std::u16string& piece, IUri* uri) {
  // The first '=' separates key from value, so "a=b=c" gives the key "a" and the value "b=c".
  const std::size_t equals = piece.find(u'=');
  if (equals == std::u16string::npos) return;
  const std::string key = WideToUtf8(piece.substr(0, equals));
  const std::string value = WideToUtf8(piece.substr(equals + 1));
  double number = 0.0;
  switch (ParseDecimal(value, &number)) {
    case Parsed::Number:
      // A key that occurs twice in the query keeps its last value.
      arguments[key] = number;
      return;
    case Parsed::OutOfRange:
      throw Exception(value + " is too big or small to be converted to a double");
    case Parsed::NotANumber:
      // Only a value that is exactly "$frag" is replaced, and the fragment is not parsed in turn:
      // with "#12" the argument is the text "12", not a number.
      arguments[key] = value == "$frag" ? Fragment(uri) : value;
      return;
  }
}

Serialization::Value ProcessLuaTemplate(lua_State* L, IUri* uri, const std::u16string& path) {
  // Declared outside the try block because the handlers put it in their messages.
  std::string moduleName;
  try {
    // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
    // "/folders/module" gives "module".
    moduleName = WideToUtf8(path.substr(path.rfind(u'/') + 1));
    if (!L) throw Exception("No game is running to process the template in");
    const luabind::object module = luabind::call_function<luabind::object>(L, "require", moduleName);

    luabind::object arguments = luabind::newtable(L);
    const std::optional<std::u16string> query = TryUriComponent(uri, &IUri::GetQuery);
    if (query && !query->empty()) {
      const std::u16string pairs = query->substr(1);
      for (std::size_t start = 0;;) {
        const std::size_t amp = pairs.find(u'&', start);
        // For the last piece amp is npos, and the oversized count makes substr run to the end of
        // the text.
        ParseTemplateParameter(arguments, pairs.substr(start, amp - start), uri);
        if (amp == std::u16string::npos) break;
        start = amp + 1;
      }
    }
    const std::optional<std::u16string> fragment = TryUriComponent(uri, &IUri::GetFragment);
    // Stored after the query, so a non-empty fragment replaces a "fragment=..." parameter.
    if (fragment && !fragment->empty()) arguments["fragment"] = WideToUtf8(fragment->substr(1));

    // Looked up and called inside Lua, so that a module without a "call"
    // (or not a table at all) raises a Lua error instead of escaping
    // unprotected.
    static constexpr char callMethod[] = "local module, arguments = ...\nreturn module:call(arguments)";
    if (luaL_loadstring(L, callMethod) != 0) throw luabind::error(L);
    // The object holds its own reference to the compiled chunk, so the stack slot can be popped
    // before the call.
    const luabind::object caller(luabind::from_stack(L, -1));
    lua_pop(L, 1);
    const luabind::object result = luabind::call_function<luabind::object>(caller, module, arguments);
    return Serialization::ValueFromLua(result);
  } catch (const Exception& e) {
    throw Exception("Failed to process a lua template " + moduleName, e.Share());
  } catch (const luabind::error& e) {
    // luabind::error derives from std::exception, so this handler must stay ahead of the general
    // one or the Lua error would not be read from the state.
    throw Exception("Failed to process a lua template " + moduleName,
                    std::make_shared<Exception>(ExceptionFromLuaError(e.state())));
  } catch (const std::exception& e) {
    throw Exception("Failed to process a lua template " + moduleName,
                    std::make_shared<Exception>(e.what(), nullptr, Exception::noTrace));
  }
}

Serialization::Value ProcessLuaTemplate(IUri* uri, const std::u16string& path) {
  return ProcessLuaTemplate(CurrentGameLuaState(), uri, path);
}
