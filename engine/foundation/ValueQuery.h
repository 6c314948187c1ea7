#pragma once
// An optional-read chain over a value: each step either moves on or clears
// `ok`, and the final read gives the value found or the default.
#include <cstdint>
#include <functional>
#include <string>
#include "foundation/Value.h"

class ValueQuery {
 public:
  explicit ValueQuery(Serialization::Value value) : current(std::move(value)) {}

  // Into member `key` of an object; otherwise ok becomes false.
  ValueQuery& Child(const std::string& key);

  // *out = the node when ok and of that kind (else ok becomes false); null otherwise.
  ValueQuery& AsObject(Serialization::Object** out);
  ValueQuery& AsArray(Serialization::Array** out);
  ValueQuery& AsString(Serialization::String** out);

  // Shares the current value into *out when ok; leaves it untouched otherwise.
  ValueQuery& Get(Serialization::Value* out);

  // A copy of the current node when ok and of that kind; else ok becomes
  // false and a new node holds the default.
  Serialization::Bool GetBool(bool fallback);
  Serialization::Number GetNumber(std::int32_t fallback);  // default in integer form
  Serialization::Number GetNumber(double fallback);        // default in floating form
  // The callable runs only when the default is needed.
  Serialization::String GetString(const std::function<std::string()>& fallback);
  Serialization::String GetStringOr(const char* fallback);

  // n > 0: an array of exactly n numbers; n = 0: an array of one or more
  // (out must have room for them all). Each number is stored as a float;
  // the first non-number clears ok and stops.
  ValueQuery& GetFloats(std::uint32_t n, float* out);

  // Reads query's value into *target through T's structure reader; defined
  // with the value converters (properties/ValueConverters.h).
  template <typename T>
  static void ReadStructure(ValueQuery& query, T* target, bool required);

  Serialization::Value current;
  bool ok = true;
};
