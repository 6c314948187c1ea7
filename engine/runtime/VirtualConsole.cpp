#include "runtime/VirtualConsole.h"
#include "runtime/ConsoleLineQueue.h"
#include "win32/Text.h"

VirtualConsole::~VirtualConsole() = default;

VirtualConsole::int_type VirtualConsole::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  std::lock_guard guard(lock_);
  const auto self = std::this_thread::get_id();
  if (ch == '\n') {
    auto it = lines_.find(self);
    std::u16string line;
    if (it != lines_.end()) {
      line = Utf8ToUtf16(it->second);
      lines_.erase(it);
    }
    // Pushed under this buffer's lock, so lines reach the queue in the
    // order in which they ended.
    queue_.Push(std::move(line));
  } else {
    lines_[self].push_back(ch);
  }
  return c;
}
