/*
 * Walks a value tree as a chain of cursors, one per node. A cursor over an object or array hands
 * out its children one at a time, each as a new cursor with its own copy of the path; a cursor
 * over a scalar answers the read that fits its kind. Iteration only moves forward. On a kind
 * mismatch a read returns false or, when `required`, throws with the path.
 */
#include "foundation/StructureState.h"
#include "foundation/Exception.h"

namespace Serialization {

std::unique_ptr<StructureState> StructureState::Create(Value value) {
  return std::make_unique<StructureState>(std::move(value), std::vector<std::string>());
}

// kind_ is declared before value_, so GetType runs before the move empties `value`. value_ keeps
// the node alive for the iterators, but adding to the container during a walk may invalidate them.
StructureState::StructureState(Value value, std::vector<std::string> path)
    : kind_(value.GetType()), value_(std::move(value)), path_(std::move(path)) {
  if (kind_ == Kind::Object) {
    const Object& object = value_.AsObject();
    member_ = object.begin();
    memberEnd_ = object.end();
  } else if (kind_ == Kind::Array) {
    const Array& array = value_.AsArray();
    element_ = array.begin();
    elementEnd_ = array.end();
  }
}

// False with wrongKind untouched means the end was reached, so callers clear the flag beforehand.
bool StructureState::NextMember(std::string* key, std::unique_ptr<ParserState>* child, bool* wrongKind) {
  if (kind_ != Kind::Object) {
    if (wrongKind) *wrongKind = true;
    return false;
  }
  if (member_ == memberEnd_) return false;
  *key = member_->first;
  // The child copies the path while this member's name is on it; the pop restores it for the next
  // sibling.
  path_.push_back(member_->first);
  *child = std::make_unique<StructureState>(member_->second, path_);
  path_.pop_back();
  ++member_;
  ++index_;
  return true;
}

bool StructureState::NextElement(std::unique_ptr<ParserState>* child, bool* wrongKind) {
  if (kind_ != Kind::Array) {
    if (wrongKind) *wrongKind = true;
    return false;
  }
  if (element_ == elementEnd_) return false;
  path_.push_back(std::to_string(index_));
  *child = std::make_unique<StructureState>(*element_, path_);
  path_.pop_back();
  ++element_;
  ++index_;
  return true;
}

// A string at element 2 of member `items`, read as a bool, gives "Expected bool, found String at
// path {root}.items.2"; at the root the path part is left out.
void StructureState::TypeError(const char* prefix) const {
  std::string message = prefix + KindName(kind_);
  if (!path_.empty()) {
    message += " at path {root}";
    for (const std::string& segment : path_) message += "." + segment;
  }
  throw Exception(std::move(message));
}

bool StructureState::ReadBool(bool* out, bool required) {
  if (kind_ != Kind::Bool) {
    if (required) TypeError("Expected bool, found ");
    return false;
  }
  *out = value_.AsBool().Get();
  return true;
}

bool StructureState::ReadDouble(double* out, bool required) {
  if (kind_ != Kind::Number) {
    if (required) TypeError("Expected number, found ");
    return false;
  }
  *out = value_.AsNumber().AsDouble();
  return true;
}

bool StructureState::ReadInt64(std::int64_t* out, bool required) {
  if (kind_ != Kind::Number) {
    if (required) TypeError("Expected number, found ");
    return false;
  }
  *out = value_.AsNumber().AsInt64();
  return true;
}

// Goes through the signed form, so -1 comes out as 18446744073709551615.
bool StructureState::ReadUInt64(std::uint64_t* out, bool required) {
  if (kind_ != Kind::Number) {
    if (required) TypeError("Expected number, found ");
    return false;
  }
  *out = static_cast<std::uint64_t>(value_.AsNumber().AsInt64());
  return true;
}

bool StructureState::ReadString(std::string* out, bool required) {
  if (kind_ != Kind::String) {
    if (required) TypeError("Expected string, found ");
    return false;
  }
  *out = value_.AsString().Get();
  return true;
}

}  // namespace Serialization
