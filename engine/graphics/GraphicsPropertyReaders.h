#pragma once
// Readers of the property types "Quaternion", "Vector" and "bool".
#include "foundation/properties/PropertyReaders.h"

class Vector;
class Quaternion;

// Exactly four numbers become x, y, z, w; anything else stores the 16 bytes
// of the default block.
void ReadQuaternionProperty(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                            const PropertyDefault& defaultValue);
// One to four numbers set the first components and leave the others; a
// string is read as a colour; anything else (a longer array included, which
// has no room in a vector) stores the 16 bytes of the default block.
void ReadVectorProperty(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                        const PropertyDefault& defaultValue);
// The bool, stored as one byte; the default block's first byte otherwise.
void ReadBoolProperty(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                      const PropertyDefault& defaultValue);

template <>
struct PropertyTypeReader<Quaternion> {
  static void Read(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                   const PropertyDefault& defaultValue) {
    ReadQuaternionProperty(source, name, target, defaultValue);
  }
};

template <>
struct PropertyTypeReader<Vector> {
  static void Read(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                   const PropertyDefault& defaultValue) {
    ReadVectorProperty(source, name, target, defaultValue);
  }
};

template <>
struct PropertyTypeReader<bool> {
  static void Read(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                   const PropertyDefault& defaultValue) {
    ReadBoolProperty(source, name, target, defaultValue);
  }
};
