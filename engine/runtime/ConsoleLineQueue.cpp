/*
 * Passes console lines between threads through a locked deque: Push adds at the back, TryPop takes
 * from the front, and Pop repeats TryPop until it gets a line.
 */
#include "runtime/ConsoleLineQueue.h"
#include <chrono>
#include <mutex>
#include <thread>

ConsoleLineQueue& ConsoleLineQueue::Instance() {
  // Kept for the life of the process: streams may write until exit.
  static ConsoleLineQueue* queue = new ConsoleLineQueue();
  return *queue;
}

void ConsoleLineQueue::Push(std::u16string line) {
  std::unique_lock lock(lock_);
  lines_.push_back(std::move(line));
}

std::optional<std::u16string> ConsoleLineQueue::TryPop() {
  std::unique_lock lock(lock_);
  if (lines_.empty()) return std::nullopt;
  std::u16string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

std::u16string ConsoleLineQueue::Pop() {
  for (;;) {
    if (auto line = TryPop()) return std::move(*line);
    // The lock is free during the sleep, so Push can get in.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
