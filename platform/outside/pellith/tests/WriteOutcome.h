#pragma once
// What a TOML writer makes of a table, for holding two writers to each other.
#include <exception>
#include <string>
#include "Toml.h"

namespace pellith {

// The text written, or "!" and the message the writer refused it with.
inline std::string WriteOutcome(std::string (*write)(const PellithTable&), const PellithTable& table) {
  try {
    return write(table);
  } catch (const std::exception& e) {
    return std::string("!") + e.what();
  }
}

}  // namespace pellith
