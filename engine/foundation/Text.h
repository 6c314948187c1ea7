#pragma once
// UTF-8 <-> UTF-16 for text that crosses to wide interfaces. Safe from any
// thread: no converter state is shared. Invalid input (a malformed or
// overlong UTF-8 sequence, an encoded surrogate, an unpaired UTF-16
// surrogate) throws std::range_error, as the standard converters do.
#include <string>
#include <string_view>

std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
