#pragma once
// What a JSON reader makes of a text, for holding two readers to each other.
#include <cstdint>
#include <cstdio>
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

// The tree read, described; "-" where the reader passed the text on, or
// "!" and the message it refused the text with.
inline std::string ReadOutcome(std::unique_ptr<PellithTable> (*read)(std::string_view), std::string_view text) {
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

}  // namespace pellith
