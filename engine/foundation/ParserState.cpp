/*
 * Builds the narrower reads on the wide ones that concrete readers supply: 32-bit integers come
 * from the 64-bit reads, floats from ReadDouble, and float arrays and vectors from NextElement. A
 * scalar read that fails returns before writing its output, so the caller's default survives.
 */
#include "foundation/ParserState.h"
#include <cstring>
#include "foundation/Exception.h"

namespace Serialization {

ParserState::~ParserState() = default;

bool ParserState::ReadInt32(std::int32_t* out, bool required) {
  std::int64_t wide = 0;
  if (!ReadInt64(&wide, required)) return false;
  *out = static_cast<std::int32_t>(wide);
  return true;
}

bool ParserState::ReadUInt32(std::uint32_t* out, bool required) {
  std::uint64_t wide = 0;
  if (!ReadUInt64(&wide, required)) return false;
  *out = static_cast<std::uint32_t>(wide);
  return true;
}

bool ParserState::ReadFloat(float* out, bool required) {
  double wide = 0;
  if (!ReadDouble(&wide, required)) return false;
  *out = NarrowToFloat(wide);
  return true;
}

bool ParserState::ReadVector(Vector* out, bool) {
  float components[4] = {0, 0, 0, 0};
  ReadFloatArray(components, 0);
  std::memcpy(static_cast<void*>(out), components, sizeof components);
  return true;
}

bool ParserState::ReadFloatArray(float* out, std::uint32_t minimum) {
  std::uint32_t count = 0;
  std::unique_ptr<ParserState> child;
  // The count is tested first, so a fifth element is never fetched. If the third of four elements
  // fails to read, count stays 2 and ReadVector keeps its zeros in the last two slots.
  while (count < 4 && NextElement(&child, nullptr)) {
    if (!child->ReadFloat(out + count, false)) break;
    ++count;
  }
  return count >= minimum;
}

void ParserState::Error(const std::string& message) { throw Exception("Error durring parsing: " + message); }

void ParserState::UnknownKey(const std::string& key) {
  throw Exception("Unknown key encountered while parsing (" + key + ")");
}

}  // namespace Serialization
