#pragma once
#include <string>
#include "Values.h"

namespace pellith {

// The document as toml++'s own tree and formatter write it, checked as
// WriteToml checks it. WriteToml gives these bytes without the tree.
std::string WriteTomlWithLibrary(const PellithTable& table);

}  // namespace pellith
