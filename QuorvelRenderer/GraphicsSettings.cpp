#include "GraphicsSettings.h"
#include <cmath>
#include <string>
#include "win32/Text.h"

namespace {
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Whether "GTX " followed by three digits, the middle one from low to high,
// appears anywhere in the text.
bool HasModel(const std::string& text, char low, char high) {
  for (auto at = text.find("GTX "); at != std::string::npos; at = text.find("GTX ", at + 1)) {
    if (text.size() - at < 7) return false;
    const char* d = text.data() + at + 4;
    if (Digit(d[0]) && d[1] >= low && d[1] <= high && Digit(d[2])) return true;
  }
  return false;
}
}  // namespace

UINT32 ProposedQuality(std::u16string_view adapterDescription) {
  // The models are ASCII digits only, so the UTF-8 form serves.
  const std::string text = Utf16ToUtf8(adapterDescription);
  if (text.find("NVIDIA") == std::string::npos) return 1;
  if (text.find("GTX") == std::string::npos) return 1;
  if (HasModel(text, '0', '4')) return 2;
  if (HasModel(text, '5', '6')) return 3;
  return 4;
}

UINT32 SampleCountOfQuality(UINT32 quality) {
  switch (quality) {
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 8;
    default:
      return 1;
  }
}

bool StoredQuality(double stored, UINT32* quality) {
  // Negative, fractional below 0, huge or not a number at all: out of range.
  if (!(stored > -1.0 && stored < 5.0)) return false;
  *quality = static_cast<UINT32>(std::trunc(stored));
  return true;
}
