#pragma once
#include <string>

// The look-up form of a raw (possibly mangled) symbol name.
std::string NormalizeSymbolName(const char* raw);
