#pragma once
// What a JSON reader makes of a text, for holding two readers to each other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include "Values.h"

namespace pellith {

inline void Describe(const PellithValue& value, std::string& out);

inline void Describe(const PellithTable& table, std::string& out) {
  out += '{';
  for (const PellithMember& member : table.members) {
    out += std::to_string(member.key.size()) + ':' + member.key + '=';
    Describe(*member.value, out);
    out += ',';
  }
  out += '}';
}

// Every kind, byte and bit of a value, written out.
inline void Describe(const PellithValue& value, std::string& out) {
  switch (value.kind) {
    case PellithTableKind:
      Describe(value.table, out);
      return;
    case PellithArrayKind:
      out += '[';
      for (const auto& item : value.array.items) {
        Describe(*item, out);
        out += ',';
      }
      out += ']';
      return;
    case PellithString:
    case PellithDatetime:
      out += (value.kind == PellithString ? 's' : 'd') + std::to_string(value.text.size()) + ':' + value.text;
      return;
    case PellithInteger:
      out += 'i' + std::to_string(value.integer);
      return;
    case PellithFloat: {
      std::uint64_t raw;
      std::memcpy(&raw, &value.number, sizeof raw);
      char bits[24];
      std::snprintf(bits, sizeof bits, "f%016llx", static_cast<unsigned long long>(raw));
      out += bits;
      return;
    }
    case PellithBoolean:
      out += value.boolean ? "true" : "false";
      return;
    default:
      out += "null";
  }
}

using Reader = std::unique_ptr<PellithTable> (*)(std::string_view);

// The tree read, described; "-" where the reader passed the text on, or
// "!" and the message it refused the text with.
inline std::string ReadOutcome(Reader read, std::string_view text) {
  try {
    const std::unique_ptr<PellithTable> table = read(text);
    if (!table) return "-";
    std::string out;
    Describe(*table, out);
    return out;
  } catch (const std::exception& e) {
    return std::string("!") + e.what();
  }
}

// What a direct reader, the library's reader and the two together (the
// direct one first) make of a text.
struct Outcomes {
  std::string direct, library, combined;
};

inline Outcomes ReadEachWay(Reader direct, Reader library, Reader combined, std::string_view text) {
  return {ReadOutcome(direct, text), ReadOutcome(library, text), ReadOutcome(combined, text)};
}

// For a fuzz target: aborts when the direct reader reads a text otherwise
// than the library's reader.
inline void HoldDirectToLibrary(Reader direct, Reader library, std::string_view text) {
  const std::string read = ReadOutcome(direct, text);
  if (read == "-") return;
  const std::string expected = ReadOutcome(library, text);
  if (read != expected) {
    std::fprintf(stderr, "read directly: %s\nby the library: %s\n", read.c_str(), expected.c_str());
    std::abort();
  }
}

}  // namespace pellith
