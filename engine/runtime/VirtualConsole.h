#pragma once
// A stream buffer that turns what is written to it into console lines.
// It has no put area, so every character reaches overflow. Each thread
// collects its own line, so lines written by several threads at once
// never mix mid-line.
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <unordered_map>

class ConsoleLineQueue;

class VirtualConsole : public std::streambuf {
 public:
  explicit VirtualConsole(ConsoleLineQueue& queue) : queue_(queue) {}
  ~VirtualConsole() override;

 protected:
  int_type overflow(int_type c) override;

 private:
  ConsoleLineQueue& queue_;
  std::mutex lock_;
  std::unordered_map<std::thread::id, std::string> lines_;
};
