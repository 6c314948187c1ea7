// load_data's text: Base64, the compression library, then the records.
#include <cstddef>
#include <cstdint>
#include <string>
#include "GraphFuzzCheck.h"
#include "foundation/Exception.h"
#include "win32/Loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the launcher does before the engine starts.
  static const bool loaded = LoadLibraryW(u"QuorvelGzip.dll") != nullptr;
  if (!loaded) std::abort();
  try {
    const auto graph = LoadGraphData(std::string(reinterpret_cast<const char*>(data), size));
    GraphFuzz::CheckRoundTrip(*graph);
  } catch (const Exception&) {
  }
  return 0;
}
