#pragma once
// What toml++ (3.3) is given of a bank's text. It has two faults that bad
// text could reach: it recurses once per nesting level and per dotted key
// component, so deep text could exhaust the stack; and its test for
// non-ASCII whitespace reaches an unreachable branch (undefined behaviour)
// for most code points, wherever it looks for whitespace. So the parser
// only ever sees shallow, pure ASCII text of the same meaning: non-ASCII
// text in strings becomes escapes (literal strings become basic strings),
// in comments '?'.
#include <optional>
#include <string>
#include <string_view>

namespace fmodimpl {

// None for text that is not UTF-8, has non-ASCII text outside strings and
// comments (which TOML does not allow), or nests deeper than a bank needs.
std::optional<std::string> ParserText(std::string_view text);

}  // namespace fmodimpl
