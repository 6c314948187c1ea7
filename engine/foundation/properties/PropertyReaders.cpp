/*
 * Reads scalar members by looking up the name in the source, letting the query substitute the
 * default, and writing the result to the target address. Floats pass through a double, and both
 * 32-bit integer types share one path that yields raw bits. The target must really hold the
 * reader's type, since the address is cast unchecked.
 */
#include "foundation/properties/PropertyReaders.h"
#include <cstdint>
#include <cstring>
#include "foundation/ValueQuery.h"

namespace {
double ReadDouble(const Serialization::Value& source, const char* name, double fallback) {
  return ValueQuery(source).Child(name).GetNumber(fallback).AsDouble();
}

// Signed and unsigned members share this: -1 comes back as 4294967295, the same bits an int of -1
// has.
std::uint32_t ReadLow32(const Serialization::Value& source, const char* name, std::int32_t fallback) {
  return ValueQuery(source).Child(name).GetNumber(fallback).AsUInt32();
}
}  // namespace

void PropertyTypeReader<float>::Read(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                                     const PropertyDefault& defaultValue) {
  const double fallback = PropertyDefaultOr<float>(defaultValue);
  *static_cast<float*>(target->address) = static_cast<float>(ReadDouble(source, name, fallback));
}

void PropertyTypeReader<std::atomic<float>>::Read(const Serialization::Value& source, const char* name,
                                                  const PropertyTarget* target, const PropertyDefault& defaultValue) {
  const double fallback = PropertyDefaultOr<float>(defaultValue);
  // The exchange stores the float in one atomic step; the previous value is dropped.
  static_cast<std::atomic<float>*>(target->address)->exchange(static_cast<float>(ReadDouble(source, name, fallback)));
}

void PropertyTypeReader<int>::Read(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                                   const PropertyDefault& defaultValue) {
  const std::uint32_t bits = ReadLow32(source, name, PropertyDefaultOr<std::int32_t>(defaultValue));
  // Copying the bits avoids a numeric conversion: 4294967295 lands in the int as -1.
  std::memcpy(target->address, &bits, sizeof bits);
}

void PropertyTypeReader<UINT>::Read(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                                    const PropertyDefault& defaultValue) {
  // The fallback travels as a signed number: 4000000000 becomes -294967296, and taking its low 32
  // bits gives 4000000000 again.
  const auto fallback = static_cast<std::int32_t>(PropertyDefaultOr<std::uint32_t>(defaultValue));
  const std::uint32_t bits = ReadLow32(source, name, fallback);
  std::memcpy(target->address, &bits, sizeof bits);
}

void PropertyTypeReader<std::string>::Read(const Serialization::Value& source, const char* name,
                                           const PropertyTarget* target, const PropertyDefault& defaultValue) {
  const std::string fallback = PropertyDefaultOr<std::string>(defaultValue);
  *static_cast<std::string*>(target->address) = ValueQuery(source).Child(name).GetStringOr(fallback.c_str()).Get();
}
