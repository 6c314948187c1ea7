// Resource URIs as level and configuration files give them, through the
// engine's resolution to file paths: an "assets" URI never names a path
// outside the Assets folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/resources/ResourceUri.h"

namespace {

constexpr std::size_t kMaxInput = 4096;

// A broken expectation is a finding: say where, then crash as the fuzzer expects.
void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<std::u16string> path;
  std::u16string scheme;
  try {
    path = ResolveResourcePath(text);
    scheme = UriComponent(CreateResourceUri(Utf8ToWide(text)).Get(), &IUri::GetSchemeName);
  } catch (const Exception&) {
    return 0;
  } catch (const std::range_error&) {
    return 0;  // not UTF-8
  }
  if (path && scheme == u"assets") {
    const std::filesystem::path assets = (std::filesystem::current_path() / "Assets").lexically_normal();
    const std::filesystem::path resolved = std::filesystem::path(WideToUtf8(*path)).lexically_normal();
    const auto [end, ignored] = std::mismatch(assets.begin(), assets.end(), resolved.begin(), resolved.end());
    Check(end == assets.end());
  }
  return 0;
}
