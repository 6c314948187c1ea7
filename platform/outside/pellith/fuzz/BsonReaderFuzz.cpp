// Pellith's direct BSON reader against nlohmann-json's reader: a document
// the direct reader reads gives that reader's tree, and bytes it refuses are
// never read directly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include "ReadOutcome.h"

namespace {
constexpr std::size_t kMaxInput = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string direct = pellith::ReadOutcome(pellith::ParseBsonDirect, bytes);
  if (direct == "-") return 0;
  const std::string library = pellith::ReadOutcome(pellith::ParseBsonByLibrary, bytes);
  if (direct != library) {
    std::fprintf(stderr, "read directly: %s\nby the library: %s\n", direct.c_str(), library.c_str());
    std::abort();
  }
  return 0;
}
