/*
 * Implements the helpers scripts use for random ranges, value stacks, text, environment variables
 * and message boxes. The random classes receive plain doubles, so their constructors check them
 * before narrowing or storing them and throw std::invalid_argument on a bad one. An empty stack
 * yields nil and an unset variable an empty string, so neither is an error.
 */
#include "runtime/scripting/LuaUtilities.h"
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include "runtime/scripting/LuaFunctor.h"
#include "win32/Shell.h"

namespace {
// NaN and infinity fail at isfinite; floor alone would accept infinity. The range check keeps the
// callers' casts defined, as converting an out-of-range double to an integer is undefined.
bool IsWhole(double value, double low, double high) {
  return std::isfinite(value) && std::floor(value) == value && value >= low && value <= high;
}
}  // namespace

Prng::Prng(double seed) {
  if (!IsWhole(seed, 0.0, 4294967295.0)) {
    throw std::invalid_argument("Prng: the seed must be a whole number from 0 to 4294967295");
  }
  engine_.seed(static_cast<std::uint32_t>(seed));
}

RandI32::RandI32(double a, double b) {
  constexpr double low = std::numeric_limits<int>::min();
  constexpr double high = std::numeric_limits<int>::max();
  if (!IsWhole(a, low, high) || !IsWhole(b, low, high)) {
    throw std::invalid_argument("RandI32: the bounds must be whole 32-bit numbers");
  }
  // The distribution's behaviour is undefined for an empty range.
  if (a > b) throw std::invalid_argument("RandI32: the lower bound is above the upper bound");
  distribution_ = std::uniform_int_distribution<int>(static_cast<int>(a), static_cast<int>(b));
}

RandF64::RandF64(double a, double b) : a_(a), b_(b) {
  // The difference is checked as well, because finite bounds can lie too far apart: from -1e308 to
  // 1e308 it overflows to infinity.
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(b - a)) {
    throw std::invalid_argument("RandF64: the bounds must be finite numbers");
  }
  if (a > b) throw std::invalid_argument("RandF64: the lower bound is above the upper bound");
}

double RandF64::FromBits(std::uint32_t bits) const {
  // Scaling by 2^-32 maps the bits into [0, 1): 0x80000000 becomes 0.5, so bounds 2 and 4 give 3.
  // Equal bounds give a_.
  const double value = (b_ - a_) * (static_cast<double>(bits) * 0x1p-32) + a_;
  // Rounding can reach b for wide bounds; the range stays half-open.
  if (value >= b_ && a_ < b_) return std::nextafter(b_, a_);
  return value;
}

void LuaStack::Push(luabind::object value) { values_.push_back(std::move(value)); }

luabind::object LuaStack::Top(lua_State* L) const { return values_.empty() ? LuaConversion::Nil(L) : values_.back(); }

luabind::object LuaStack::Pop(lua_State* L) {
  if (values_.empty()) return LuaConversion::Nil(L);
  // The value is moved out first, since pop_back destroys the element.
  luabind::object top = std::move(values_.back());
  values_.pop_back();
  return top;
}

void LuaStringBuilder::Append(const char* text) {
  if (text) text_ += text;
}

std::string SnakeToCamel(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('_', pos);
    if (end == std::string::npos) end = text.size();
    // The first character of a segment is upper-cased even when it is the
    // underscore of an empty segment, which toupper leaves as it is.
    result += static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos])));
    for (std::size_t i = pos + 1; i < end; ++i) {
      result += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    // Steps over the underscore. For "a__b" pos runs 0, 2, 3, and the empty segment at 2 adds the
    // underscore itself, giving "A_B".
    pos = end + 1;
  }
  return result;
}

std::string GetEnvVar(const std::string& name) {
  // Names with a zero byte or '=' cannot name a variable.
  if (name.empty() || name.find('\0') != std::string::npos || name.find('=') != std::string::npos) return {};
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}
