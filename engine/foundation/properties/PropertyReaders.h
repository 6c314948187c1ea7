#pragma once
// Readers of the built-in scalar property types. Each reads member `name` of
// the source; a missing member or one of another kind stores the default.
#include <atomic>
#include <string>
#include "foundation/properties/PropertyTypeRegistry.h"
#include "win32/Types.h"

#define QUORVEL_PROPERTY_READER(T)                                                                       \
  template <>                                                                                            \
  struct PropertyTypeReader<T> {                                                                         \
    static void Read(const Serialization::Value& source, const char* name, const PropertyTarget* target, \
                     const PropertyDefault& defaultValue);                                               \
  }

// "float": the number narrowed to float; the default block holds a float.
QUORVEL_PROPERTY_READER(float);
// "std::atomic<float>": as "float", stored with an atomic exchange.
QUORVEL_PROPERTY_READER(std::atomic<float>);
// "int" and "UINT": the low 32 bits of the number (floats truncated toward
// zero); the default block holds the 32-bit value.
QUORVEL_PROPERTY_READER(int);
QUORVEL_PROPERTY_READER(UINT);
// "std::string": the text; the default block holds a std::string.
QUORVEL_PROPERTY_READER(std::string);
