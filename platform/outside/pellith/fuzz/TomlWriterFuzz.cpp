// Pellith's TOML writer against toml++'s own tree and formatter: for every
// document that reads (the first byte picks TOML, JSON or BSON), both give
// the same text or refuse it with the same message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include "Toml.h"
#include "TomlLibraryWriter.h"
#include "WriteOutcome.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

std::unique_ptr<PellithTable> Read(int format, std::string_view text) {
  switch (format) {
    case 0:
      return pellith::ParseToml(text);
    case 1:
      return pellith::ParseJson(text);
    default:
      return pellith::ParseBson(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  std::unique_ptr<PellithTable> table;
  try {
    table = Read(data[0] % 3, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } catch (const std::exception&) {
    return 0;
  }
  const std::string written = pellith::WriteOutcome(pellith::WriteToml, *table);
  const std::string expected = pellith::WriteOutcome(pellith::WriteTomlWithLibrary, *table);
  if (written != expected) {
    std::fprintf(stderr, "the TOML writer differs from toml++'s formatter\n--- toml++:\n%s\n--- writer:\n%s\n",
                 expected.c_str(), written.c_str());
    std::abort();
  }
  return 0;
}
