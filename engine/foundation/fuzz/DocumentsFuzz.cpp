// TOML, JSON and BSON text through the engine's document functions. The
// first byte picks the format the rest is read as. A document that reads is
// written back in all three formats, and what a writer wrote must read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include "foundation/Documents.h"
#include "foundation/Exception.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

Serialization::Object Read(int format, const char* data, std::size_t size) {
  switch (format) {
    case 0: {
      std::istringstream in(std::string(data, size));
      return ParseToml(in);
    }
    case 1:
      return ParseJson(data, size);
    default:
      return ParseBson(data, size);
  }
}

// The document in a format, or nothing when the writer refuses it.
bool Write(int format, const Serialization::Object& object, std::string* text) {
  try {
    if (format == 0) {
      std::ostringstream out;
      ToToml(out, object);
      *text = out.str();
      return true;
    }
    std::unique_ptr<char[]> buffer;
    std::uint64_t length = 0;
    if (format == 1) {
      ToJson(&buffer, &length, object);
    } else {
      ToBson(&buffer, &length, object);
    }
    text->assign(buffer.get(), static_cast<std::size_t>(length));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const int format = data[0] % 3;
  Serialization::Object object;
  try {
    object = Read(format, reinterpret_cast<const char*>(data + 1), size - 1);
  } catch (const Exception&) {
    return 0;
  }
  for (int to = 0; to < 3; ++to) {
    std::string text;
    if (!Write(to, object, &text)) continue;
    try {
      Read(to, text.data(), text.size());
    } catch (const Exception& e) {
      // A writer wrote what its own reader refuses.
      std::fprintf(stderr, "format %d wrote a document it cannot read: %s\n%s\n", to, e.what(), text.c_str());
      std::abort();
    }
  }
  return 0;
}
