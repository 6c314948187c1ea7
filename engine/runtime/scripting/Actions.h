#pragma once
// Time-driven queues of script steps: waits, one-shot calls, per-frame calls
// and linear interpolations. A sequence runs its front action with the time
// of an update, drops it when it finishes and hands the time it did not use
// to the next action; time an action overspent is owed by later updates.
#include <deque>
#include <memory>
#include <luabind/object.hpp>

class ActionSequence;

class Action {
 public:
  virtual ~Action();
  // Spends from budget (seconds). The action is finished when budget is
  // greater than 0 afterwards.
  virtual void Update(ActionSequence& sequence, float& budget) = 0;
};

class DelayAction final : public Action {
 public:
  explicit DelayAction(float delay) : delay_(delay) {}
  void Update(ActionSequence& sequence, float& budget) override;

 private:
  float delay_;
};

// function(sequence, budget), once; the budget is left as it was.
class LuaAction final : public Action {
 public:
  explicit LuaAction(luabind::object function) : function_(std::move(function)) {}
  void Update(ActionSequence& sequence, float& budget) override;

 private:
  luabind::object function_;
};

// function(sequence, budget) returns the new budget: positive finishes the
// action, 0 or less keeps it, and a negative result is owed.
class LuaUpdatingAction final : public Action {
 public:
  explicit LuaUpdatingAction(luabind::object function) : function_(std::move(function)) {}
  void Update(ActionSequence& sequence, float& budget) override;

 private:
  luabind::object function_;
};

// Calls back callback(sequence, value) once per update until the duration
// has passed. T is float, Vector, or a Lua value with __sub, __mul and __add.
template <class T>
class LinearInterpolation final : public Action {
 public:
  LinearInterpolation(T from, T to, float duration, luabind::object callback)
      : from_(std::move(from)), to_(std::move(to)), duration_(duration), callback_(std::move(callback)) {}
  void Update(ActionSequence& sequence, float& budget) override;

 private:
  T Value(float t) const;

  T from_;
  T to_;
  float duration_;
  float elapsed_ = 0.0f;
  luabind::object callback_;
};

class ActionSequence {
 public:
  ActionSequence() = default;
  ActionSequence(const ActionSequence&) = delete;
  ActionSequence& operator=(const ActionSequence&) = delete;

  // Runs the queue with dt seconds. self is the sequence's own Lua object,
  // handed to every callback. A callback's Lua error leaves as luabind::error
  // with the failing action still at the front and nothing owed.
  void Update(double seconds, const luabind::object& self);

  void Delay(double seconds);
  void Queue(luabind::object function);
  void QueueUpdating(luabind::object function);
  // Lua table {from, to, over, callback}; the kind follows from's type.
  void Interpolate(const luabind::object& parameters);
  void Append(std::unique_ptr<Action> action);

  float TimeOwed() const noexcept { return owed_; }
  std::size_t Size() const noexcept { return actions_.size(); }
  // The Lua object given to the running update.
  const luabind::object& LuaSelf() const noexcept { return self_; }

 private:
  float owed_ = 0.0f;
  std::deque<std::unique_ptr<Action>> actions_;
  luabind::object self_;
  bool updating_ = false;
};
