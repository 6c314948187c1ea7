#pragma once
// The console lines that a hosting tool reads, oldest first.
#include <deque>
#include <optional>
#include <shared_mutex>
#include <string>

class ConsoleLineQueue {
 public:
  static ConsoleLineQueue& Instance();

  void Push(std::u16string line);
  std::optional<std::u16string> TryPop();
  // Waits, sleeping 20 ms between looks, until a line is there.
  std::u16string Pop();

 private:
  std::shared_mutex lock_;
  std::deque<std::u16string> lines_;
};
