/*
 * Reads quaternion, vector and bool properties from serialized data into raw target memory. Each
 * reader looks up the named child, stores it if its form is usable, and otherwise falls back to
 * the default block, or to zeros or false when there is none.
 */
#include "graphics/GraphicsPropertyReaders.h"
#include <cstring>
#include "foundation/ValueQuery.h"
#include "graphics/ColorValues.h"

namespace {
constexpr std::size_t vectorBytes = 4 * sizeof(float);

// A default block that is present must hold at least 16 readable bytes, and address must have room
// for as many.
void StoreDefaultBlock(void* address, const PropertyDefault& defaultValue) {
  if (defaultValue) {
    std::memcpy(address, defaultValue.get(), vectorBytes);
  } else {
    std::memset(address, 0, vectorBytes);
  }
}
}  // namespace

void ReadQuaternionProperty(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                            const PropertyDefault& defaultValue) {
  float components[4];
  if (ValueQuery(source).Child(name).GetFloats(4, components).ok) {
    std::memcpy(target->address, components, vectorBytes);
  } else {
    StoreDefaultBlock(target->address, defaultValue);
  }
}

void ReadVectorProperty(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                        const PropertyDefault& defaultValue) {
  ValueQuery member = ValueQuery(source).Child(name);
  Serialization::Array* array = nullptr;
  // Read into a buffer of our own: the target holds four floats, whatever
  // the data's length.
  if (member.ok && member.current.TryAsArray(&array) && array->Size() >= 1 && array->Size() <= 4) {
    // The size test above keeps the array within these four floats. With [1, 2] eight bytes are
    // copied, so z and w keep their earlier values.
    float components[4];
    if (ValueQuery(member).GetFloats(0, components).ok) {
      std::memcpy(target->address, components, array->Size() * sizeof(float));
      return;
    }
  }
  // A malformed colour such as "#GG0000" throws out of this reader; the default block is not used
  // for it.
  if (member.ok && member.current.GetType() == Serialization::Kind::String) {
    const ColorValue color = ParseColorValue(member.current);
    std::memcpy(target->address, color.data(), vectorBytes);
    return;
  }
  StoreDefaultBlock(target->address, defaultValue);
}

void ReadBoolProperty(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                      const PropertyDefault& defaultValue) {
  // The pointer is tested before its byte is read; any nonzero byte counts as true.
  const bool fallback = defaultValue && *static_cast<const unsigned char*>(defaultValue.get()) != 0;
  const bool value = ValueQuery(source).Child(name).GetBool(fallback).Get();
  *static_cast<unsigned char*>(target->address) = value ? 1 : 0;
}
