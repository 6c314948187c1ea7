#pragma once
// Helpers shared by the engine's tests.
#include <functional>
#include <string>
#include "foundation/Exception.h"

// The text of the engine exception f throws, or "<no exception>".
inline std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no exception>";
}
