#include "GraphicsSettings.h"
#include <cmath>
#include <regex>
#include <string>
#include "win32/Text.h"

UINT32 ProposedQuality(std::u16string_view adapterDescription) {
  // The patterns match ASCII digits only, so the UTF-8 form serves.
  const std::string text = Utf16ToUtf8(adapterDescription);
  if (text.find("NVIDIA") == std::string::npos) return 1;
  if (text.find("GTX") == std::string::npos) return 1;
  static const std::regex older("GTX \\d[0-4]\\d", std::regex::ECMAScript);
  static const std::regex middle("GTX \\d[5-6]\\d", std::regex::ECMAScript);
  if (std::regex_search(text, older)) return 2;
  if (std::regex_search(text, middle)) return 3;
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
