#pragma once
// A pull reader over structured data: members, elements and typed scalars,
// each read required (a mismatch throws, naming the path) or optional (a
// mismatch answers false and the caller keeps its default).
#include <cstdint>
#include <memory>
#include <string>
#include "foundation/Value.h"

namespace Serialization {

class ParserState {
 public:
  virtual ~ParserState();

  // The next member of an object: its key and a cursor over its value.
  // False at the end, and false with *wrongKind set when this is no object.
  virtual bool NextMember(std::string* key, std::unique_ptr<ParserState>* child, bool* wrongKind) = 0;
  // The next element of an array, likewise.
  virtual bool NextElement(std::unique_ptr<ParserState>* child, bool* wrongKind) = 0;

  virtual bool ReadBool(bool* out, bool required) = 0;
  // The low 32 bits of ReadInt64 / ReadUInt64.
  virtual bool ReadInt32(std::int32_t* out, bool required);
  virtual bool ReadUInt32(std::uint32_t* out, bool required);
  // ReadDouble narrowed to float.
  virtual bool ReadFloat(float* out, bool required);
  virtual bool ReadDouble(double* out, bool required) = 0;
  virtual bool ReadInt64(std::int64_t* out, bool required) = 0;
  virtual bool ReadUInt64(std::uint64_t* out, bool required) = 0;
  virtual bool ReadString(std::string* out, bool required) = 0;
  // Up to four numbers of an array into a 16-byte vector, missing ones 0;
  // succeeds for any cursor.
  virtual bool ReadVector(Vector* out, bool required);
  // Up to four numbers of an array, stopping at the first non-number; true
  // when at least `minimum` were read.
  virtual bool ReadFloatArray(float* out, std::uint32_t minimum);

  // "Error durring parsing: " + message.
  [[noreturn]] virtual void Error(const std::string& message);
  // "Unknown key encountered while parsing (" + key + ")".
  [[noreturn]] virtual void UnknownKey(const std::string& key);
};

}  // namespace Serialization
