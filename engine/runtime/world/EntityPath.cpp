/*
 * Splits a path text into segments, walks them through the entity tree once and afterwards answers
 * from a handle. The property reader hands its text to the structured reader, which parses it.
 */
#include "runtime/world/EntityPath.h"
#include "foundation/Exception.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"

bool EntityPath::Parse(const std::string& text, EntityPath* out) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    const std::size_t end = slash == std::string::npos ? text.size() : slash;
    // In "a//b" the second search starts at 2 and finds a slash at 2; in "a/" start equals the
    // size. Both are empty segments.
    if (end == start) return false;
    segments.push_back(text.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  *out = EntityPath(std::move(segments));
  return true;
}

std::string EntityPath::Text() const {
  std::string text;
  for (const auto& segment : segments_) text += (text.empty() ? "" : "/") + segment;
  return text;
}

Entity* EntityPath::Resolve(Entity* start) {
  // From the second call on, start is ignored.
  if (resolved_) return EntityRegistry::Lookup(entity_);
  if (segments_.empty()) throw Exception("Cannot resolve empty path");
  // Set before the walk, so a failed path throws once and later calls look up the null handle.
  resolved_ = true;
  Entity* current = start;
  for (const auto& segment : segments_) {
    if (!current) break;
    if (segment == ".") continue;
    if (segment == "~") {
      current = current->GetSpace();
    } else if (segment == "..") {
      current = current->GetParent();
    } else {
      current = current->FindChild(segment);
    }
  }
  if (!current) throw Exception("Failed to resolve entity path: " + Text());
  entity_ = EntityRegistry::MakeHandle(current);
  // Cleared after success alone, because the error above needs Text(); a resolved path therefore
  // has an empty Text().
  segments_.clear();
  return current;
}

bool StructureReader<EntityPath>::Read(Serialization::ParserState& state, EntityPath* target) {
  std::string text;
  state.ReadString(&text, true);
  return EntityPath::Parse(text, target);
}

void PropertyTypeReader<EntityPath>::Read(const Serialization::Value& source, const char* name,
                                          const PropertyTarget* target, const PropertyDefault&) {
  ValueQuery query = ValueQuery(source).Child(name);
  ReadStructure(query, static_cast<EntityPath*>(target->address), true);
}
