// Pellith's direct JSON reader against nlohmann-json's parser: a text the
// direct reader reads gives the parser's tree, and a text the parser refuses
// is never read directly.
#include <cstdint>
#include <string_view>
#include "ReadOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  pellith::HoldDirectToLibrary(pellith::ParseJsonDirect, pellith::ParseJsonByLibrary,
                               std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
