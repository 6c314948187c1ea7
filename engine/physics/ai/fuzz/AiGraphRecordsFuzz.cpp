// The records behind load_data's text, past the checksum of the zlib stream
// that would stop most mutations before they reach the reader.
#include <cstddef>
#include <cstdint>
#include "GraphFuzzCheck.h"
#include "foundation/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    GraphFuzz::CheckRoundTrip(*ReadGraphBytes(data, size));
  } catch (const Exception&) {
  }
  return 0;
}
