#pragma once
// Last error and system message text.
#include <string>
#include "win32/Types.h"

PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD code);

// The system's English text for an HRESULT (or a Windows error code in its
// HRESULT form), ending in CR LF; empty when the system has none.
PLATFORM_API std::string SystemMessageText(HRESULT hr);

// The text the standard COM error object gives: the system text without its
// trailing CR LF, or "Unknown error 0x%0lX" when there is none.
PLATFORM_API std::string ErrorMessageText(HRESULT hr);
