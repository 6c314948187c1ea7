#pragma once
// Handlers connected to event nodes.
#include <cstring>
#include <typeinfo>
#include "foundation/Export.h"
#include "runtime/Event.h"

// A handler's call as a node keeps it for its only handler of an id: a
// plain function and what it needs, taken from the handler once, so that a
// dispatch reads neither the handler object nor its vtable.
struct EventCall {
  void (*invoke)(EventCall& call, Event& event) = nullptr;  // null: no call kept
  void* target = nullptr;
  alignas(void*) unsigned char member[16];  // a member function pointer's bytes
  const std::type_info* type = nullptr;     // the event type a checked call has seen
};

namespace detail {
// A member function pointer kept in a call, and read back as its type.
template <typename M>
void KeepMember(EventCall& call, M member) {
  static_assert(sizeof(M) <= sizeof(call.member));
  std::memcpy(call.member, &member, sizeof(M));
}
template <typename M>
M KeptMember(const EventCall& call) {
  M member;
  std::memcpy(&member, call.member, sizeof(M));
  return member;
}
}  // namespace detail

class QUORVEL_EXPORT EventConnection {
 public:
  virtual ~EventConnection();
  virtual void Invoke(Event& event) = 0;
  // Fills call so that call.invoke(call, event) does what Invoke does, for
  // as long as the handler lives. By default it calls Invoke.
  virtual void Resolve(EventCall& call);
};

// Throws "Invalid event parameter type" naming the event, the expected and
// actual event types and the handler.
[[noreturn]] QUORVEL_EXPORT void ThrowInvalidEventParameter(const Event& event, const std::type_info& expected,
                                                            const std::type_info& handler);

// Calls a member function without arguments, whatever the event. Final, as
// the call a node keeps from it does what its Invoke does.
template <typename T>
class MemberFunctionVoidConnection final : public EventConnection {
 public:
  using Handler = void (T::*)();
  MemberFunctionVoidConnection(T* object, Handler handler) : object_(object), handler_(handler) {}
  void Invoke(Event&) override { (object_->*handler_)(); }
  void Resolve(EventCall& call) override {
    call.invoke = &Call;
    call.target = object_;
    detail::KeepMember(call, handler_);
  }

 private:
  static void Call(EventCall& call, Event&) { (static_cast<T*>(call.target)->*detail::KeptMember<Handler>(call))(); }

  T* object_;
  Handler handler_;
};

// Calls a member function with the event as E. A script can dispatch any
// event under any name, so the type is checked, never assumed. Final, as
// the call a node keeps from it does what its Invoke does.
template <typename T, typename E>
class MemberFunctionCastConnection final : public EventConnection {
 public:
  using Handler = void (T::*)(E&);
  MemberFunctionCastConnection(T* object, Handler handler) : object_(object), handler_(handler) {}
  void Invoke(Event& event) override {
    // The event is nearly always exactly E, seen before: then the cast
    // needs neither a search nor a comparison of type names. Both ways end
    // in a tail call, so the common one sets up no stack frame.
    if (&typeid(event) == exact_) [[likely]] {
      (object_->*handler_)(static_cast<E&>(event));
    } else {
      InvokeCast(event);
    }
  }
  void Resolve(EventCall& call) override {
    call.invoke = &Call;
    call.target = object_;
    detail::KeepMember(call, handler_);
    call.type = exact_;
  }

 private:
  // The event as E*, learning E's type information on the way; throws for
  // an event of another type.
  static E* Cast(Event& event, const std::type_info*& exact) {
    const std::type_info& type = typeid(event);
    if (type == typeid(E)) {
      exact = &type;
      return static_cast<E*>(&event);
    }
    E* typed = dynamic_cast<E*>(&event);
    if (!typed) ThrowInvalidEventParameter(event, typeid(E), typeid(Handler));
    return typed;
  }
  [[gnu::noinline]] void InvokeCast(Event& event) { (object_->*handler_)(*Cast(event, exact_)); }

  // What Invoke does, from the call a node keeps.
  static void Call(EventCall& call, Event& event) {
    if (&typeid(event) == call.type) [[likely]] {
      (static_cast<T*>(call.target)->*detail::KeptMember<Handler>(call))(static_cast<E&>(event));
    } else {
      CallCast(call, event);
    }
  }
  [[gnu::noinline]] static void CallCast(EventCall& call, Event& event) {
    E& typed = *Cast(event, call.type);
    (static_cast<T*>(call.target)->*detail::KeptMember<Handler>(call))(typed);
  }

  T* object_;
  Handler handler_;
  const std::type_info* exact_ = nullptr;  // E's type information as events carry it
};
