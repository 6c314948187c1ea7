#pragma once
// UTF-8 <-> UTF-16 conversion. Thread-safe; invalid sequences become U+FFFD.
#include <string>
#include <string_view>
#include "win32/Types.h"

PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);
PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);

// Length of a terminated UTF-16 string.
PLATFORM_API std::size_t WideLength(const WCHAR* text);
