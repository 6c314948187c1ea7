/*
 * Fills an object by walking its type's property table and calling the reader of each entry's
 * type; a component type's reader walks its own table in turn, which is how nesting works.
 */
#include "foundation/properties/PropertyTypeRegistry.h"
#include "foundation/Exception.h"

void PropertyTypeRegistry::Define(PropertyTypeRegistry& record, std::string name, std::uint32_t size,
                                  PropertyReader reader) {
  record.name = std::move(name);
  record.size = size;
  record.reader = reader;
}

void PropertyTypeRegistry::ReadProperties(const PropertyTypeRegistry& record, const Serialization::Value& source,
                                          const PropertyTarget* target) {
  auto* const base = static_cast<unsigned char*>(target->address);
  // An exception stops the walk, and members stored before it keep their new values.
  for (const auto& [name, entry] : record.properties) {
    // A type whose table builder forgot RegisterPropertyType has no reader.
    if (!entry->type->reader) throw Exception("Property " + name + " of " + record.name + " has no reader");
    // Lives on the stack for this one call, so a reader must not keep the pointer.
    const PropertyTarget member{entry->type, base + entry->offset};
    entry->type->reader(source, entry->name.c_str(), &member, entry->defaultValue);
  }
}

void ReadStructureProperty(const Serialization::Value& source, const char*, const PropertyTarget* target,
                           const PropertyDefault&) {
  PropertyTypeRegistry::ReadProperties(*target->type, source, target);
}
