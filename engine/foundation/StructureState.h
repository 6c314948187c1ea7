#pragma once
// The reader over a value tree.
#include <vector>
#include "foundation/ParserState.h"

namespace Serialization {

class StructureState final : public ParserState {
 public:
  // A cursor at the document root (empty path).
  static std::unique_ptr<StructureState> Create(Value value);

  StructureState(Value value, std::vector<std::string> path);

  bool NextMember(std::string* key, std::unique_ptr<ParserState>* child, bool* wrongKind) override;
  bool NextElement(std::unique_ptr<ParserState>* child, bool* wrongKind) override;
  bool ReadBool(bool* out, bool required) override;
  bool ReadDouble(double* out, bool required) override;
  bool ReadInt64(std::int64_t* out, bool required) override;
  bool ReadUInt64(std::uint64_t* out, bool required) override;
  bool ReadString(std::string* out, bool required) override;

  // Member names and element positions from the root down to this node.
  const std::vector<std::string>& Path() const noexcept { return path_; }

 private:
  // prefix + the found kind + " at path {root}" + "." segment...
  [[noreturn]] void TypeError(const char* prefix) const;

  std::uint32_t kind_;
  Value value_;
  std::vector<std::string> path_;
  Object::const_iterator member_{};
  Object::const_iterator memberEnd_{};
  std::uint64_t index_ = 0;
  Array::const_iterator element_{};
  Array::const_iterator elementEnd_{};
};

}  // namespace Serialization
