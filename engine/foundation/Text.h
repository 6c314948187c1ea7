#pragma once
// UTF-8 <-> UTF-16 for text that crosses to wide interfaces. Safe from any
// thread; invalid sequences become U+FFFD.
#include <string>
#include <string_view>

std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
