#pragma once
// Property tables of native components: each component type lists its data
// members once (name, byte offset, property type, default) and is filled
// from entity data by walking that list.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include "foundation/Value.h"

class PropertyTypeRegistry;

// The place a reader writes to: the type of what lives there and its address.
struct PropertyTarget {
  const PropertyTypeRegistry* type;
  void* address;
};

// An untyped block holding a member's default in its type's own form (or,
// for the model type, the text its failure message carries).
using PropertyDefault = std::shared_ptr<void>;

// Reads member `name` of `source` and stores the result at target->address.
using PropertyReader = void (*)(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                                const PropertyDefault& defaultValue);

struct PropertyEntry {
  std::string name;
  std::uint64_t offset = 0;
  PropertyTypeRegistry* type = nullptr;
  PropertyDefault defaultValue;
};

// The reader of property type T, specialised for each type that may be
// registered: `static void Read(...)` with the PropertyReader signature.
template <typename T>
struct PropertyTypeReader;

// One type record: a scalar property type ("float", "Vector", ...) or a
// component type with its properties.
class PropertyTypeRegistry {
 public:
  PropertyTypeRegistry() = default;
  PropertyTypeRegistry(const PropertyTypeRegistry&) = delete;
  PropertyTypeRegistry& operator=(const PropertyTypeRegistry&) = delete;

  std::string name;
  std::uint32_t size = 0;
  // In ascending byte order of the name.
  std::map<std::string, std::unique_ptr<PropertyEntry>> properties;
  PropertyReader reader = nullptr;

  static void Define(PropertyTypeRegistry& record, std::string name, std::uint32_t size, PropertyReader reader);

  // The process's record of property type T, created on first use.
  template <typename T>
  static PropertyTypeRegistry& Instance() {
    static PropertyTypeRegistry record;
    return record;
  }

  // Adds a member of type T; a name already present keeps its first entry.
  template <typename T>
  static void AddProperty(PropertyTypeRegistry& record, const char* name, std::uint64_t offset,
                          PropertyDefault defaultValue) {
    auto entry = std::make_unique<PropertyEntry>();
    entry->name = name;
    entry->offset = offset;
    entry->type = &Instance<T>();
    entry->defaultValue = std::move(defaultValue);
    record.properties.try_emplace(entry->name, std::move(entry));
  }

  // Fills the object at target->address from source: every entry's reader,
  // in name order, at the entry's offset.
  static void ReadProperties(const PropertyTypeRegistry& record, const Serialization::Value& source,
                             const PropertyTarget* target);
};

// Defines the record of T with its reader on the first call; later calls do
// nothing.
template <typename T>
void RegisterPropertyType(std::string name, std::uint32_t size) {
  static std::atomic<bool> defined{false};
  if (!defined.exchange(true)) {
    PropertyTypeRegistry::Define(PropertyTypeRegistry::Instance<T>(), std::move(name), size,
                                 &PropertyTypeReader<T>::Read);
  }
}

// The reader of component type records: the properties of the target's type
// read from the same source object (name and default are not used).
void ReadStructureProperty(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                           const PropertyDefault& defaultValue);

// A default block holding a copy of value.
template <typename T>
PropertyDefault MakePropertyDefault(T value) {
  return std::make_shared<T>(std::move(value));
}
// The default block of the text-valued types: a std::string.
inline PropertyDefault MakePropertyText(std::string text) { return std::make_shared<std::string>(std::move(text)); }

// The block's value, or T{} when there is no block.
template <typename T>
T PropertyDefaultOr(const PropertyDefault& block) {
  return block ? *static_cast<const T*>(block.get()) : T{};
}
