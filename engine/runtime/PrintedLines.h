#pragma once
// The console module's record of printed lines, shared by every Lua state
// of the process: text waiting for its line feed, and the complete lines
// that the console script reads back.
#include <optional>
#include <string>
#include <string_view>

namespace PrintedLines {
// Appends text; each completed line goes to the standard output stream and
// to the queue.
void Print(std::string_view text);
void PrintLine(std::string_view text);
// The oldest queued line, removed; nothing when the queue is empty.
std::optional<std::string> ReadPrinted();
}  // namespace PrintedLines
