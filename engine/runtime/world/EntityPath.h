#pragma once
// An entity named by a "/"-separated path relative to another: "." stays,
// ".." goes to the parent, "~" to the space, any other segment to the child
// of that name. Once resolved, the path keeps the entity by handle.
#include <string>
#include <vector>
#include "foundation/Export.h"
#include "foundation/properties/PropertyTypeRegistry.h"
#include "foundation/properties/ValueConverters.h"
#include "runtime/world/EntityRegistry.h"

class QUORVEL_EXPORT EntityPath {
 public:
  EntityPath() = default;
  explicit EntityPath(std::vector<std::string> segments) : segments_(std::move(segments)) {}

  // Splits at every "/"; false (and *out untouched) when a segment is
  // empty: an empty text, a leading or trailing "/", or "//".
  static bool Parse(const std::string& text, EntityPath* out);

  // The entity the path names from `start`, resolved on the first call.
  // Later calls give the same entity, or null once it is gone or when the
  // first resolution failed. Throws "Cannot resolve empty path" and
  // "Failed to resolve entity path: <path>".
  Entity* Resolve(Entity* start);

  bool IsResolved() const { return resolved_; }
  const std::vector<std::string>& Segments() const { return segments_; }
  std::string Text() const;

 private:
  std::vector<std::string> segments_;
  EntityHandle entity_;
  bool resolved_ = false;
};

// The structured reader: a required string, parsed as above.
template <>
struct StructureReader<EntityPath> {
  QUORVEL_EXPORT static bool Read(Serialization::ParserState& state, EntityPath* target);
};

// The property type "EntityPath": the member's text through the structured
// reader; a malformed path fails the read ("Complex value is required"), an
// absent one leaves the path empty.
template <>
struct PropertyTypeReader<EntityPath> {
  QUORVEL_EXPORT static void Read(const Serialization::Value& source, const char* name, const PropertyTarget* target,
                                  const PropertyDefault& defaultValue);
};
