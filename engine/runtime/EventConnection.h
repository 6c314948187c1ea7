#pragma once
// Handlers connected to event nodes.
#include <typeinfo>
#include "foundation/Export.h"
#include "runtime/Event.h"

class QUORVEL_EXPORT EventConnection {
 public:
  virtual ~EventConnection();
  virtual void Invoke(Event& event) = 0;
};

// Throws "Invalid event parameter type" naming the event, the expected and
// actual event types and the handler.
[[noreturn]] QUORVEL_EXPORT void ThrowInvalidEventParameter(const Event& event, const std::type_info& expected,
                                                            const std::type_info& handler);

// Calls a member function without arguments, whatever the event.
template <typename T>
class MemberFunctionVoidConnection : public EventConnection {
 public:
  using Handler = void (T::*)();
  MemberFunctionVoidConnection(T* object, Handler handler) : object_(object), handler_(handler) {}
  void Invoke(Event&) override { (object_->*handler_)(); }

 private:
  T* object_;
  Handler handler_;
};

// Calls a member function with the event as E. A script can dispatch any
// event under any name, so the type is checked, never assumed.
template <typename T, typename E>
class MemberFunctionCastConnection : public EventConnection {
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

 private:
  [[gnu::noinline]] void InvokeCast(Event& event) {
    const std::type_info& type = typeid(event);
    E* typed;
    if (type == typeid(E)) {
      exact_ = &type;
      typed = static_cast<E*>(&event);
    } else {
      typed = dynamic_cast<E*>(&event);
      if (!typed) ThrowInvalidEventParameter(event, typeid(E), typeid(Handler));
    }
    (object_->*handler_)(*typed);
  }

  T* object_;
  Handler handler_;
  const std::type_info* exact_ = nullptr;  // E's type information as events carry it
};
