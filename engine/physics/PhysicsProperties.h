#pragma once
// Property tables of the physics components: floats under the type name
// "PxReal", flags as "bool", text as "std::string".
#include <cstdint>
#include <string>
#include "foundation/properties/PropertyReaders.h"
#include "foundation/properties/PropertyTypeRegistry.h"
#include "graphics/GraphicsPropertyReaders.h"

namespace physicsprops {

template <typename Member>
std::uint64_t OffsetIn(const void* object, const Member& member) {
  return static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(&member) -
                                    static_cast<const unsigned char*>(object));
}

// The property types the physics components use; a type registered before
// under another name keeps it.
inline void RegisterTypes() {
  RegisterPropertyType<float>("PxReal", sizeof(float));
  RegisterPropertyType<bool>("bool", 1);
  RegisterPropertyType<std::string>("std::string", sizeof(std::string));
}

inline void AddFloat(PropertyTypeRegistry& record, const char* name, std::uint64_t offset, float value) {
  PropertyTypeRegistry::AddProperty<float>(record, name, offset, MakePropertyDefault(value));
}
inline void AddBool(PropertyTypeRegistry& record, const char* name, std::uint64_t offset, bool value) {
  PropertyTypeRegistry::AddProperty<bool>(record, name, offset, MakePropertyDefault(value));
}
inline void AddText(PropertyTypeRegistry& record, const char* name, std::uint64_t offset, std::string value) {
  PropertyTypeRegistry::AddProperty<std::string>(record, name, offset, MakePropertyText(std::move(value)));
}

// Fills the object from the value through its type's record.
inline void Read(const PropertyTypeRegistry& record, void* object, const Serialization::Value& value) {
  const PropertyTarget target{&record, object};
  PropertyTypeRegistry::ReadProperties(record, value, &target);
}

}  // namespace physicsprops
