#pragma once
// Pellith's value tree.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include "pellith/Pellith.h"

struct PellithTable {
  std::map<std::string, std::unique_ptr<PellithValue>, std::less<>> members;
};

struct PellithArray {
  std::vector<std::unique_ptr<PellithValue>> items;
};

struct PellithValue {
  std::uint32_t kind = PellithNull;
  std::string text;  // string or date-time text
  std::int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  PellithTable table;
  PellithArray array;
};

namespace pellith {

inline std::unique_ptr<PellithValue> Make(std::uint32_t kind) {
  auto v = std::make_unique<PellithValue>();
  v->kind = kind;
  return v;
}

inline std::string_view View(const PellithSlice* slice) {
  if (!slice || !slice->data) return {};
  return {slice->data, static_cast<std::size_t>(slice->length)};
}

inline PellithSlice SliceOf(const std::string& text) { return {text.data(), text.size()}; }

// Thrown by converters for trees nested deeper than pellithMaxDepth.
struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("document nested deeper than " + std::to_string(pellithMaxDepth) + " levels") {}
};

inline void CheckDepth(std::uint32_t depth) {
  if (depth > pellithMaxDepth) throw TooDeep();
}

// A new string value holding message, for the error out parameters.
PellithValue* ErrorValue(const std::string& message) noexcept;

// Text owned by the library, handed out as a slice.
PellithSlice OwnedSlice(const char* data, std::size_t length);

// Format readers and writers; they throw on failure.
std::unique_ptr<PellithTable> ParseToml(std::string_view text);
std::string WriteToml(const PellithTable& table);
// Whether a TOML date, time or date-time has this text; its canonical text.
bool CanonicalDatetime(std::string_view text, std::string* canonical);
std::unique_ptr<PellithTable> ParseJson(std::string_view text);
std::string WriteJson(const PellithTable& table);
std::unique_ptr<PellithTable> ParseBson(std::string_view bytes);
std::string WriteBson(const PellithTable& table);

// False when a key or table header of the text nests deeper than limit.
bool TomlNestingWithin(std::string_view text, std::uint32_t limit);

}  // namespace pellith
