/*
 * Gathers printed text, cuts it at line feeds, and sends each finished line both to standard
 * output and to a queue that ReadPrinted empties from the front.
 */
#include "runtime/PrintedLines.h"
#include <deque>
#include <iostream>
#include <mutex>

namespace {
struct State {
  // One lock for both: contexts on several threads may print at once.
  std::mutex lock;
  std::string pending;
  std::deque<std::string> lines;
};

State& TheState() {
  static State state;
  return state;
}

void Append(std::string_view text, bool lineEnd) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  s.pending.append(text);
  if (lineEnd) s.pending.push_back('\n');
  std::size_t start = 0;
  // With "a" pending, appending "b\nc" writes and queues "ab" and leaves "c" pending for a later
  // call. Two feeds in a row give an empty line, which is queued too.
  for (std::size_t feed; (feed = s.pending.find('\n', start)) != std::string::npos; start = feed + 1) {
    std::string line = s.pending.substr(start, feed - start);
    std::cout << line << std::endl;
    s.lines.push_back(std::move(line));
  }
  s.pending.erase(0, start);
}
}  // namespace

namespace PrintedLines {
void Print(std::string_view text) { Append(text, false); }
void PrintLine(std::string_view text) { Append(text, true); }

std::optional<std::string> ReadPrinted() {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  if (s.lines.empty()) return std::nullopt;
  std::string line = std::move(s.lines.front());
  s.lines.pop_front();
  return line;
}
}  // namespace PrintedLines
