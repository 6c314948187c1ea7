/*
 * Turns colours given as text or as serialized arrays of numbers into four floats. ParseColorValue
 * reads an array itself and hands a string to ParseColorString, which tries hexadecimal notation
 * first, then the whole text as a colour name, then a name and an alpha split at a comma. Names
 * are resolved through a lower-cased hash table, built once from the constant list that
 * NamedColors also exposes. An unknown name quietly gives opaque white, while a bad hexadecimal
 * pair or alpha text throws a standard exception and an unsuitable serialized value throws
 * Exception.
 */
#include "graphics/ColorValues.h"
#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include "foundation/Exception.h"

namespace {
// Two pairs of names share a value, Aqua with Cyan and Fuchsia with Magenta, so a value cannot be
// mapped back to a single name. The spelling used here is what NamedColors hands out.
constexpr NamedColor colors[] = {
    {"AliceBlue", 0xF0F8FF},
    {"AntiqueWhite", 0xFAEBD7},
    {"Aqua", 0x00FFFF},
    {"Aquamarine", 0x7FFFD4},
    {"Azure", 0xF0FFFF},
    {"Beige", 0xF5F5DC},
    {"Bisque", 0xFFE4C4},
    {"Black", 0x000000},
    {"BlanchedAlmond", 0xFFEBCD},
    {"Blue", 0x0000FF},
    {"BlueViolet", 0x8A2BE2},
    {"Brown", 0xA52A2A},
    {"BurlyWood", 0xDEB887},
    {"CadetBlue", 0x5F9EA0},
    {"Chartreuse", 0x7FFF00},
    {"Chocolate", 0xD2691E},
    {"Coral", 0xFF7F50},
    {"CornflowerBlue", 0x6495ED},
    {"Cornsilk", 0xFFF8DC},
    {"Crimson", 0xDC143C},
    {"Cyan", 0x00FFFF},
    {"DarkBlue", 0x00008B},
    {"DarkCyan", 0x008B8B},
    {"DarkGoldenrod", 0xB8860B},
    {"DarkGray", 0xA9A9A9},
    {"DarkGreen", 0x006400},
    {"DarkKhaki", 0xBDB76B},
    {"DarkMagenta", 0x8B008B},
    {"DarkOliveGreen", 0x556B2F},
    {"DarkOrange", 0xFF8C00},
    {"DarkOrchid", 0x9932CC},
    {"DarkRed", 0x8B0000},
    {"DarkSalmon", 0xE9967A},
    {"DarkSeaGreen", 0x8FBC8F},
    {"DarkSlateBlue", 0x483D8B},
    {"DarkSlateGray", 0x2F4F4F},
    {"DarkTurquoise", 0x00CED1},
    {"DarkViolet", 0x9400D3},
    {"DeepPink", 0xFF1493},
    {"DeepSkyBlue", 0x00BFFF},
    {"DimGray", 0x696969},
    {"DodgerBlue", 0x1E90FF},
    {"Firebrick", 0xB22222},
    {"FloralWhite", 0xFFFAF0},
    {"ForestGreen", 0x228B22},
    {"Fuchsia", 0xFF00FF},
    {"Gainsboro", 0xDCDCDC},
    {"GhostWhite", 0xF8F8FF},
    {"Gold", 0xFFD700},
    {"Goldenrod", 0xDAA520},
    {"Gray", 0x808080},
    {"Green", 0x008000},
    {"GreenYellow", 0xADFF2F},
    {"Honeydew", 0xF0FFF0},
    {"HotPink", 0xFF69B4},
    {"IndianRed", 0xCD5C5C},
    {"Indigo", 0x4B0082},
    {"Ivory", 0xFFFFF0},
    {"Khaki", 0xF0E68C},
    {"Lavender", 0xE6E6FA},
    {"LavenderBlush", 0xFFF0F5},
    {"LawnGreen", 0x7CFC00},
    {"LemonChiffon", 0xFFFACD},
    {"LightBlue", 0xADD8E6},
    {"LightCoral", 0xF08080},
    {"LightCyan", 0xE0FFFF},
    {"LightGoldenrodYellow", 0xFAFAD2},
    {"LightGreen", 0x90EE90},
    {"LightGray", 0xD3D3D3},
    {"LightPink", 0xFFB6C1},
    {"LightSalmon", 0xFFA07A},
    {"LightSeaGreen", 0x20B2AA},
    {"LightSkyBlue", 0x87CEFA},
    {"LightSlateGray", 0x778899},
    {"LightSteelBlue", 0xB0C4DE},
    {"LightYellow", 0xFFFFE0},
    {"Lime", 0x00FF00},
    {"LimeGreen", 0x32CD32},
    {"Linen", 0xFAF0E6},
    {"Magenta", 0xFF00FF},
    {"Maroon", 0x800000},
    {"MediumAquamarine", 0x66CDAA},
    {"MediumBlue", 0x0000CD},
    {"MediumOrchid", 0xBA55D3},
    {"MediumPurple", 0x9370DB},
    {"MediumSeaGreen", 0x3CB371},
    {"MediumSlateBlue", 0x7B68EE},
    {"MediumSpringGreen", 0x00FA9A},
    {"MediumTurquoise", 0x48D1CC},
    {"MediumVioletRed", 0xC71585},
    {"MidnightBlue", 0x191970},
    {"MintCream", 0xF5FFFA},
    {"MistyRose", 0xFFE4E1},
    {"Moccasin", 0xFFE4B5},
    {"NavajoWhite", 0xFFDEAD},
    {"Navy", 0x000080},
    {"OldLace", 0xFDF5E6},
    {"Olive", 0x808000},
    {"OliveDrab", 0x6B8E23},
    {"Orange", 0xFFA500},
    {"OrangeRed", 0xFF4500},
    {"Orchid", 0xDA70D6},
    {"PaleGoldenrod", 0xEEE8AA},
    {"PaleGreen", 0x98FB98},
    {"PaleTurquoise", 0xAFEEEE},
    {"PaleVioletRed", 0xDB7093},
    {"PapayaWhip", 0xFFEFD5},
    {"PeachPuff", 0xFFDAB9},
    {"Peru", 0xCD853F},
    {"Pink", 0xFFC0CB},
    {"Plum", 0xDDA0DD},
    {"PowderBlue", 0xB0E0E6},
    {"Purple", 0x800080},
    {"Red", 0xFF0000},
    {"RosyBrown", 0xBC8F8F},
    {"RoyalBlue", 0x4169E1},
    {"SaddleBrown", 0x8B4513},
    {"Salmon", 0xFA8072},
    {"SandyBrown", 0xF4A460},
    {"SeaGreen", 0x2E8B57},
    {"SeaShell", 0xFFF5EE},
    {"Sienna", 0xA0522D},
    {"Silver", 0xC0C0C0},
    {"SkyBlue", 0x87CEEB},
    {"SlateBlue", 0x6A5ACD},
    {"SlateGray", 0x708090},
    {"Snow", 0xFFFAFA},
    {"SpringGreen", 0x00FF7F},
    {"SteelBlue", 0x4682B4},
    {"Tan", 0xD2B48C},
    {"Teal", 0x008080},
    {"Thistle", 0xD8BFD8},
    {"Tomato", 0xFF6347},
    {"Turquoise", 0x40E0D0},
    {"Violet", 0xEE82EE},
    {"Wheat", 0xF5DEB3},
    {"White", 0xFFFFFF},
    {"WhiteSmoke", 0xF5F5F5},
    {"Yellow", 0xFFFF00},
    {"YellowGreen", 0x9ACD32},
};
// Stops the build if an entry is added or lost without this count being changed too.
static_assert(std::size(colors) == 140);

std::string Lower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values other
  // than EOF, which bytes above 0x7F would become where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const std::unordered_map<std::string, std::uint32_t>& ColorTable() {
  // A function-local static is built on the first call, and the language makes that safe against
  // concurrent first calls. The table is const afterwards, so readers need no lock.
  static const std::unordered_map<std::string, std::uint32_t> table = [] {
    std::unordered_map<std::string, std::uint32_t> built;
    for (const NamedColor& color : colors) built.emplace(Lower(color.name), color.rgb);
    return built;
  }();
  return table;
}

// Writes to out only when the name is found. "Orange" is 0xFFA500, so the shifts give 255, 165 and
// 0, stored as 1.0, about 0.647 and 0.0, with alpha 1.
bool LookUp(const std::string& name, ColorValue& out) {
  const auto& table = ColorTable();
  const auto found = table.find(Lower(name));
  if (found == table.end()) return false;
  out[0] = static_cast<float>((found->second >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((found->second >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(found->second & 0xFF) / 255.0f;
  out[3] = 1.0f;
  return true;
}

// The value 0 to 15 of one digit in either case ('c' gives 12), or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A pair must begin with a hexadecimal digit: no blanks, signs or prefixes,
// so "#-10000" is refused instead of wrapping around. A second character
// that is no digit ends the number, as the standard conversion does.
float HexPair(const std::string& text, std::size_t at) {
  // The caller must make sure that at and at + 1 both lie inside the text; nothing is checked
  // here.
  const int high = HexDigit(text[at]);
  if (high < 0) throw std::invalid_argument("invalid stoul argument");
  const int low = HexDigit(text[at + 1]);
  // "80" gives 8 * 16 + 0 = 128, about 0.502. "8G" gives just 8, about 0.031, not 128.
  const int value = low < 0 ? high : high * 16 + low;
  return static_cast<float>(value) / 255.0f;
}

// std::stof skips leading blanks and stops at the first character it cannot use, so "0.5x" gives
// 0.5. The result is not clamped to the range 0 to 1. The handlers keep the exception type but fix
// its message, which otherwise depends on the standard library.
float Alpha(const std::string& text) {
  try {
    return std::stof(text);
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stof argument out of range");
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stof argument");
  }
}

std::string Tail(const std::string& text, std::size_t at) {
  // A failed search passes npos, which is larger than any size and so ends up here. A position
  // equal to the size is allowed and gives an empty string.
  if (at > text.size()) throw std::out_of_range("invalid string position");
  return text.substr(at);
}
}  // namespace

std::span<const NamedColor> NamedColors() { return colors; }

ColorValue ParseColorString(const std::string& text) {
  if (text.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
  ColorValue color{1.0f, 1.0f, 1.0f, 1.0f};
  // Seven characters cover '#' and three pairs, which keeps the reads in HexPair inside the text.
  // A shorter text such as "#FFF" goes on to the name lookup, is not found and comes out white.
  // "#FF8000" gives 1.0, about 0.502 and 0.0.
  if (text[0] == '#' && text.size() >= 7) {
    color[0] = HexPair(text, 1);
    color[1] = HexPair(text, 3);
    color[2] = HexPair(text, 5);
    // The alpha pair needs characters 7 and 8. With eight characters in all, the odd one is
    // ignored and alpha stays 1; anything after the ninth is ignored as well.
    if (text.size() >= 9) color[3] = HexPair(text, 7);
    return color;
  }
  // A miss leaves color at opaque white, which the last return of this function relies on.
  if (LookUp(text, color)) return color;
  // "Name, alpha": both parts are cut out before the name is looked up, so a
  // text of blanks only, or one whose comma is followed by blanks only,
  // throws the standard out-of-range error. Without a comma the search for
  // the alpha starts at the beginning (npos + 1 is 0).
  const std::size_t comma = text.find(',');
  // For "Red, 0.5" the comma is at 3, so the name is "Red" and the alpha text starts at 5, after
  // the blank. The name is not trimmed: "Red ,0.5" looks up "Red " and gives white.
  const std::string name = text.substr(0, comma);
  const std::string alpha = Tail(text, text.find_first_not_of(' ', comma + 1));
  ColorValue named{};
  // The alpha is converted only once the name is known, so "Nothing, x" returns white while "Red,
  // x" throws.
  if (LookUp(name, named)) {
    named[3] = Alpha(alpha);
    return named;
  }
  return color;
}

ColorValue ParseColorValue(const Serialization::Value& value) {
  Serialization::Array* array = nullptr;
  Serialization::String* string = nullptr;
  if (value.TryAsArray(&array)) {
    // True when the array has exactly n elements and each is a number. Checking the kinds here
    // means AsNumber below is called only on numbers.
    const auto numbers = [&](std::uint64_t n) {
      if (array->Size() != n) return false;
      for (const Serialization::Value& element : *array) {
        if (element.GetType() != Serialization::Kind::Number) return false;
      }
      return true;
    };
    if (numbers(4) || numbers(3)) {
      ColorValue color{1.0f, 1.0f, 1.0f, 1.0f};
      for (std::uint64_t i = 0; i < array->Size(); ++i) {
        // The size is 3 or 4 at this point, so the index stays inside the four floats. Values are
        // narrowed from double and stored as given, without clamping to 0 to 1.
        color[i] = static_cast<float>(array->At(i).AsNumber().AsDouble());
      }
      return color;
    }
    throw Exception("Failed to read ARRAY as a color");
  }
  if (value.TryAsString(&string)) return ParseColorString(string->Get());
  throw Exception("I don't know how to parse colors that aren't ARRAY or STRING");
}
