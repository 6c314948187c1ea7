#pragma once
// The small general-purpose classes and functions every script can use:
// random numbers, a stack of Lua values, a string builder, message boxes,
// environment variables and snake_case to CamelCase.
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <luabind/object.hpp>

struct lua_State;

// The standard 32-bit Mersenne Twister (default seed 5489).
class Prng {
 public:
  Prng() = default;
  // The seed must be a whole number from 0 to 4294967295.
  explicit Prng(double seed);
  std::uint32_t Next() { return static_cast<std::uint32_t>(engine_()); }
  std::mt19937& Engine() noexcept { return engine_; }

 private:
  std::mt19937 engine_;
};

// The system's non-deterministic generator.
class NdRandom {
 public:
  NdRandom() = default;
  std::uint32_t Next() { return static_cast<std::uint32_t>(device_()); }
  std::random_device& Device() noexcept { return device_; }

 private:
  std::random_device device_;
};

// Uniform integers over [a, b], both ends included.
class RandI32 {
 public:
  // a and b must be whole 32-bit numbers with a <= b.
  RandI32(double a, double b);
  int Draw(Prng& generator) { return distribution_(generator.Engine()); }
  int Draw(NdRandom& generator) { return distribution_(generator.Device()); }

 private:
  std::uniform_int_distribution<int> distribution_;
};

// Uniform doubles over [a, b), from one 32-bit output per draw.
class RandF64 {
 public:
  // a and b must be finite with a <= b.
  RandF64(double a, double b);
  double Draw(Prng& generator) { return FromBits(generator.Next()); }
  double Draw(NdRandom& generator) { return FromBits(generator.Next()); }
  double FromBits(std::uint32_t bits) const;

 private:
  double a_;
  double b_;
};

// A stack of Lua values (each held by a registry reference); the back is the top.
class LuaStack {
 public:
  void Push(luabind::object value);
  // The top value, left on the stack; nil when the stack is empty.
  luabind::object Top(lua_State* L) const;
  // The top value, removed; nil when the stack is empty.
  luabind::object Pop(lua_State* L);
  std::size_t Size() const noexcept { return values_.size(); }

 private:
  std::deque<luabind::object> values_;
};

class LuaStringBuilder {
 public:
  // Appends up to the text's first zero byte.
  void Append(const char* text);
  // Empties the text; its storage stays allocated.
  void Clear() { text_.clear(); }
  std::string Result() const { return text_; }

 private:
  std::string text_;
};

// Registered as a class without constructor or members; nothing takes or
// returns it.
struct HandleWrapper {};

// hello_world -> HelloWorld, HELLO_WORLD -> HelloWorld, a__b -> A_B; a
// trailing underscore is dropped.
std::string SnakeToCamel(const std::string& text);

// The environment variable's value; "" when it is not set.
std::string GetEnvVar(const std::string& name);

// A modal box with one OK button, no icon and no owner.
void ShowMessageBox(const std::string& text, const std::string& caption);
