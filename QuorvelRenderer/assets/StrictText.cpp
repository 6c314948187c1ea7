/*
 * Checks text strictly before handing it to the general converters. Both converting functions
 * write to *out only once the check has passed, so a refused string leaves the caller's output as
 * it was.
 */
#include "assets/StrictText.h"
#include "win32/Text.h"

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    char32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text fails here, before the loop could read past it:
    // with extra 2, three bytes must remain.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0 80
    // decodes to the surrogate 0xD800.
    if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

bool IsUtf16(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The end test comes first, so text[i + 1] is read only when it exists.
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

HRESULT StrictUtf8ToUtf16(std::string_view text, std::u16string* out) {
  if (!IsUtf8(text)) return E_NO_UNICODE_TRANSLATION;
  *out = Utf8ToUtf16(text);
  return S_OK;
}

HRESULT StrictUtf16ToUtf8(std::u16string_view text, std::string* out) {
  if (!IsUtf16(text)) return E_NO_UNICODE_TRANSLATION;
  *out = Utf16ToUtf8(text);
  return S_OK;
}

HRESULT NewBstr(std::u16string_view text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}
