#pragma once
// What Pellith's TOML reader and its writers share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include "Values.h"

namespace pellith {

// Deeper documents are always read back: the reader's own nesting bound
// decides for them.
constexpr std::uint32_t kPlainDepth = 64;

// Whether text is well-formed UTF-8: no overlong forms, surrogates or code
// points past U+10FFFF.
bool IsUtf8(std::string_view text);
bool IsBareKey(std::string_view key);

// The date-time node, under "v", that text stands for, or none.
std::optional<toml::table> ParseDatetime(std::string_view text);

enum class TomlDatetime { none, date, time, dateTime };
// What a date-time value's text stands for in TOML, and the text toml++
// prints for it.
TomlDatetime ParseTomlDatetime(std::string_view text, std::string* canonical);

// A written document that is not plain (only bare keys, strings of
// well-formed UTF-8 and modest nesting) is read once more, and refused
// when it does not read; a plain one always reads back.
std::string ReadableToml(std::string written, bool plain);

}  // namespace pellith
