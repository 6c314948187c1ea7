#include "foundation/Text.h"
#include "win32/Text.h"

// The platform converters keep no shared state, so no converter object is
// shared between threads.
std::u16string Utf8ToWide(std::string_view text) { return Utf8ToUtf16(text); }
std::string WideToUtf8(std::u16string_view text) { return Utf16ToUtf8(text); }
