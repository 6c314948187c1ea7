#pragma once
// A native event handler for tests: calls the function with every event.
#include <functional>
#include <utility>
#include "runtime/EventConnection.h"

class FunctionListener final : public EventConnection {
 public:
  explicit FunctionListener(std::function<void(Event&)> f) : f_(std::move(f)) {}
  void Invoke(Event& event) override { f_(event); }

 private:
  std::function<void(Event&)> f_;
};
