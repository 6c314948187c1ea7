#pragma once
// Text conversion that refuses malformed input instead of replacing it:
// names and paths that cannot be converted fail with
// HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION).
#include <string>
#include <string_view>
#include "win32/Bstr.h"
#include "win32/Types.h"

constexpr HRESULT E_NO_UNICODE_TRANSLATION = HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);
// Well-formed UTF-16: every surrogate in a pair.
bool IsUtf16(std::u16string_view text);

HRESULT StrictUtf8ToUtf16(std::string_view text, std::u16string* out);
HRESULT StrictUtf16ToUtf8(std::u16string_view text, std::string* out);

// A new BSTR holding the text; E_OUTOFMEMORY when none can be made.
HRESULT NewBstr(std::u16string_view text, BSTR* out);
