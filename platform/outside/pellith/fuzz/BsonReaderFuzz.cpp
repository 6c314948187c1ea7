// Pellith's direct BSON reader against nlohmann-json's reader: a document
// the direct reader reads gives that reader's tree, and bytes it refuses are
// never read directly.
#include <cstdint>
#include <string_view>
#include "ReadOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  pellith::HoldDirectToLibrary(pellith::ParseBsonDirect, pellith::ParseBsonByLibrary,
                               std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
