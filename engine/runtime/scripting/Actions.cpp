/*
 * Runs a queue of timed steps that may call into Lua. The queueing methods check their arguments
 * and append an action; ActionSequence::Update then turns the elapsed seconds, less the time owed,
 * into a budget that passes by reference from the front action to the next. What an action leaves
 * in the budget decides whether it is dropped or kept. Values interpolated through Lua methods go
 * through protected calls, which turn a Lua error into luabind::error. While an update runs, the
 * sequence holds its own Lua object for the callbacks and refuses a nested update.
 */
#include "runtime/scripting/Actions.h"
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <luabind/error.hpp>
#include <luabind/function.hpp>
#include <luabind/from_stack.hpp>
#include <luabind/object.hpp>
#include "runtime/math/MathTypes.h"

namespace {

// a[name](a, b), run inside lua_pcall: the look-up may reach an __index
// metamethod and the call may fail, and neither may unwind native frames.
int CallMethodInLua(lua_State* L) {
  // The stack holds a at 1, name at 2 and b at 3. lua_gettable replaces the copied name by the
  // method, so the method lies below its two arguments as lua_call needs it.
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 3);
  lua_call(L, 2, 1);
  return 1;
}

// t[key], protected for the same reason.
int IndexInLua(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// The luabind object keeps its own reference to the value, so it must be built before the pop;
// after that the stack slot is no longer needed.
luabind::object PopObject(lua_State* L) {
  luabind::object result(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return result;
}

// Looks the method up by name as an ordinary field of a, with a passed as the first argument. It
// does not use Lua's operators, so b's metamethods are not considered.
luabind::object CallMethod(const luabind::object& a, const char* name, const luabind::object& b) {
  lua_State* L = a.interpreter();
  lua_pushcfunction(L, &CallMethodInLua);
  a.push(L);
  lua_pushstring(L, name);
  b.push(L);
  if (lua_pcall(L, 3, 1, 0) != 0) throw luabind::error(L);
  return PopObject(L);
}

luabind::object Field(const luabind::object& table, const char* key) {
  lua_State* L = table.interpreter();
  lua_pushcfunction(L, &IndexInLua);
  table.push(L);
  lua_pushstring(L, key);
  if (lua_pcall(L, 2, 1, 0) != 0) throw luabind::error(L);
  return PopObject(L);
}

// Accepts functions and values whose metatable has a __call field. luaL_getmetafield pushes
// nothing when the field is absent, so the pop takes two slots or one to leave the stack balanced.
bool IsCallable(const luabind::object& value) {
  if (luabind::type(value) == LUA_TFUNCTION) return true;
  lua_State* L = value.interpreter();
  value.push(L);
  const bool callable = luaL_getmetafield(L, -1, "__call") != 0;
  lua_pop(L, callable ? 2 : 1);
  return callable;
}

// Validity is tested first because an object without a value has no interpreter for IsCallable to
// work with.
void RequireCallable(const luabind::object& value, const char* what) {
  if (!value.is_valid() || !IsCallable(value)) throw std::invalid_argument(std::string(what) + " must be a function");
}

double RequireNumber(const luabind::object& value, const char* what) {
  if (luabind::type(value) != LUA_TNUMBER) throw std::invalid_argument(std::string(what) + " must be a number");
  return luabind::object_cast<double>(value);
}

// Interpolated numbers are floats; a number beyond their range is refused.
float FloatNumber(const luabind::object& value, const char* what) {
  const double number = RequireNumber(value, what);
  // Only finite numbers are held against the limit: 1e39 is refused, while infinity and NaN pass
  // through to the cast.
  if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
    throw std::invalid_argument(std::string(what) + " is beyond the range of a float");
  }
  return static_cast<float>(number);
}

// Seconds as the sequence keeps them: finite, within float range and, where
// time may not run backwards, not negative.
float Seconds(double value, bool allowNegative, const char* what) {
  // The 1e30 bound lies well below the largest float, about 3.4e38, so the cast below cannot
  // overflow.
  if (!std::isfinite(value) || std::fabs(value) > 1e30 || (!allowNegative && value < 0.0)) {
    throw std::invalid_argument(std::string(what) + (allowNegative
                                                         ? " must be a finite number of seconds"
                                                         : " must be a finite number of seconds, not negative"));
  }
  return static_cast<float>(value);
}

// Keeps the sequence's Lua object and the re-entry flag for one update.
class UpdateScope {
 public:
  UpdateScope(luabind::object& slot, bool& flag, const luabind::object& self) : slot_(slot), flag_(flag) {
    slot_ = self;
    flag_ = true;
  }
  // Also runs when a callback throws, so the sequence can be updated again afterwards. Clearing
  // the slot matters because a lasting reference from the sequence to its own Lua object would
  // keep that object from being collected.
  ~UpdateScope() {
    slot_ = luabind::object();
    flag_ = false;
  }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  luabind::object& slot_;
  bool& flag_;
};

}  // namespace

Action::~Action() = default;

// Charges the whole wait at once and lets the sequence carry the debt. With a delay of 2 and a
// budget of 0.5 the budget becomes -1.5, so 1.5 is owed; an update of 2 then leaves 0.5, the delay
// now takes nothing, and the 0.5 goes on to the next action.
void DelayAction::Update(ActionSequence&, float& budget) {
  budget -= delay_;
  delay_ = 0.0f;
}

void LuaAction::Update(ActionSequence& sequence, float& budget) {
  luabind::call_function<void>(function_, sequence.LuaSelf(), budget);
}

void LuaUpdatingAction::Update(ActionSequence& sequence, float& budget) {
  const luabind::object result = luabind::call_function<luabind::object>(function_, sequence.LuaSelf(), budget);
  if (luabind::type(result) != LUA_TNUMBER) {
    throw std::runtime_error("queue_updating: the function must return a number");
  }
  // Without the finite check a NaN would count as finished, since it fails the sequence's test for
  // 0 or less, and an infinite budget or debt would never be used up.
  const float next = luabind::object_cast<float>(result);
  if (!std::isfinite(next)) throw std::runtime_error("queue_updating: the function must return a finite number");
  budget = next;
}

template <class T>
void LinearInterpolation<T>::Update(ActionSequence& sequence, float& budget) {
  // With a duration of 2, 1.5 elapsed and a budget of 0.75, left is 0.5: the callback gets the end
  // value and 0.25 remains for the next action. The elapsed time is stored before the callback
  // runs, so an error there does not turn it back.
  const float left = duration_ - elapsed_;
  if (budget >= left) {
    elapsed_ = duration_;
    budget -= left;
  } else {
    elapsed_ += budget;
    budget = 0.0f;
  }
  // A zero duration is over at once.
  const float t = duration_ > 0.0f ? elapsed_ / duration_ : 1.0f;
  luabind::call_function<void>(callback_, sequence.LuaSelf(), Value(t));
}

template <>
float LinearInterpolation<float>::Value(float t) const {
  return from_ + (to_ - from_) * t;
}

template <>
Vector LinearInterpolation<Vector>::Value(float t) const {
  return from_ + (to_ - from_) * t;
}

// Computes from + (to - from) * t as three method calls, each on the left operand: __sub on to,
// __mul on the difference, __add on from. The results of __sub and __mul must therefore offer the
// next method themselves, except that __add is taken from from.
template <>
luabind::object LinearInterpolation<luabind::object>::Value(float t) const {
  lua_State* L = from_.interpreter();
  const luabind::object difference = CallMethod(to_, "__sub", from_);
  const luabind::object scaled = CallMethod(difference, "__mul", luabind::object(L, t));
  return CallMethod(from_, "__add", scaled);
}

// The member templates are defined only in this source file, so other files can link just these
// three kinds. The specializations of Value have to stand above these lines, because instantiating
// Update uses them.
template class LinearInterpolation<float>;
template class LinearInterpolation<Vector>;
template class LinearInterpolation<luabind::object>;

void ActionSequence::Update(double seconds, const luabind::object& self) {
  const float dt = Seconds(seconds, true, "update: the time");
  // A callback that updated its own sequence could drop the running action.
  if (updating_) throw std::logic_error("update: the sequence is already updating");
  // Built only after the re-entry test, so a refused nested update does not clear the flag of the
  // one still running.
  UpdateScope scope(self_, updating_, self);

  // Debt is paid before any action runs. With 0.25 owed, an update of 0.1 gives -0.15, which
  // leaves 0.15 owed and calls nothing; a negative dt adds to the debt in the same way.
  float budget = dt - owed_;
  owed_ = 0.0f;
  if (budget < 0.0f) {
    owed_ = -budget;
    return;
  }
  while (!actions_.empty()) {
    // Callbacks may queue more actions; the front stays where it is.
    Action& front = *actions_.front();
    front.Update(*this, budget);
    if (budget <= 0.0f) {
      owed_ = -budget;
      return;
    }
    // Reached only with time left over. If the queue is now empty, that time is dropped, and an
    // action queued later starts with the time of a later update.
    actions_.pop_front();
  }
}

void ActionSequence::Delay(double seconds) {
  Append(std::make_unique<DelayAction>(Seconds(seconds, false, "delay: the time")));
}

void ActionSequence::Queue(luabind::object function) {
  RequireCallable(function, "queue: the action");
  Append(std::make_unique<LuaAction>(std::move(function)));
}

void ActionSequence::QueueUpdating(luabind::object function) {
  RequireCallable(function, "queue_updating: the action");
  Append(std::make_unique<LuaUpdatingAction>(std::move(function)));
}

// Each check comes before Append, so a bad table leaves the queue unchanged. Field reads through
// lua_gettable, so values supplied by an __index metamethod count too.
void ActionSequence::Interpolate(const luabind::object& parameters) {
  if (luabind::type(parameters) != LUA_TTABLE) throw std::invalid_argument("interpolate: expects a table");
  luabind::object from = Field(parameters, "from");
  luabind::object to = Field(parameters, "to");
  const float over =
      Seconds(RequireNumber(Field(parameters, "over"), "interpolate: \"over\""), false, "interpolate: \"over\"");
  luabind::object callback = Field(parameters, "callback");
  RequireCallable(callback, "interpolate: \"callback\"");

  // A number as from demands a number as to. For other types to is not checked here, and a value
  // without the needed methods fails only when the interpolation runs.
  if (luabind::type(from) == LUA_TNUMBER) {
    const float start = FloatNumber(from, "interpolate: \"from\"");
    const float end = FloatNumber(to, "interpolate: \"to\" of a number");
    Append(std::make_unique<LinearInterpolation<float>>(start, end, over, std::move(callback)));
    return;
  }
  if (luabind::type(from) == LUA_TUSERDATA) {
    // Vectors interpolate natively; any other userdata (or a vector paired
    // with something else) goes through its metamethods.
    const boost::optional<Vector> start = luabind::object_cast_nothrow<Vector>(from);
    const boost::optional<Vector> end = luabind::object_cast_nothrow<Vector>(to);
    if (start && end) {
      Append(std::make_unique<LinearInterpolation<Vector>>(*start, *end, over, std::move(callback)));
      return;
    }
  }
  Append(std::make_unique<LinearInterpolation<luabind::object>>(std::move(from), std::move(to), over,
                                                                std::move(callback)));
}

// Takes ownership and adds at the back. An action queued by a callback can still run in the same
// update, if the actions before it leave time over.
void ActionSequence::Append(std::unique_ptr<Action> action) { actions_.push_back(std::move(action)); }
