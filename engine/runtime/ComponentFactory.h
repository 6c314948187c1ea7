#pragma once
// Component factories by type name, and the process-wide registry of them.
#include <cstring>
#include <memory>
#include <new>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include "runtime/Component.h"
#include "foundation/Export.h"

class ComponentFactory;

// A component together with the factory that destroys it. The handle
// shares the factory, so the factory outlives every component it made even
// when the registry drops it.
class QUORVEL_EXPORT ComponentHandle {
 public:
  ComponentHandle() = default;
  ComponentHandle(Component* component, std::shared_ptr<ComponentFactory> factory);
  ComponentHandle(ComponentHandle&& other) noexcept;
  ComponentHandle& operator=(ComponentHandle&& other) noexcept;
  ComponentHandle(const ComponentHandle&) = delete;
  ComponentHandle& operator=(const ComponentHandle&) = delete;
  ~ComponentHandle();

  void Reset();
  Component* Get() const { return component_; }
  Component* operator->() const { return component_; }
  explicit operator bool() const { return component_ != nullptr; }
  ComponentFactory* Factory() const { return factory_.get(); }

 private:
  Component* component_ = nullptr;
  std::shared_ptr<ComponentFactory> factory_;
};

class QUORVEL_EXPORT ComponentFactory : public std::enable_shared_from_this<ComponentFactory> {
 public:
  virtual ~ComponentFactory();
  // Needs the factory to be held by a shared pointer (the registry does).
  virtual ComponentHandle Create();
  virtual void CreateRaw(Component** out) = 0;
  virtual void RegisterType() = 0;
  virtual void Destroy(Component* component);
  virtual std::string Name() = 0;
};

// The factory of a native component class T, which provides
// static void RegisterProperties() and static std::string TypeName().
template <typename T>
class DefaultComponentFactory : public ComponentFactory {
  // T allocates its objects itself (from a pool, say).
  static constexpr bool kOwnAllocation = requires(std::size_t n) { T::operator new(n); };

 public:
  void CreateRaw(Component** out) override {
    // Zero-filled before construction, in the allocation that T's own
    // deleting destructor gives back.
    void* memory;
    if constexpr (kOwnAllocation) {
      memory = T::operator new(sizeof(T));
    } else if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      memory = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    } else {
      memory = ::operator new(sizeof(T));
    }
    std::memset(memory, 0, sizeof(T));
    // The optimiser takes storage as undefined when a constructor starts, and
    // would drop the fill as a dead store; this barrier keeps it.
    __asm__ volatile("" : : "r"(memory) : "memory");
    try {
      *out = ::new (memory) T();
    } catch (...) {
      if constexpr (kOwnAllocation) {
        T::operator delete(memory, sizeof(T));
      } else if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        ::operator delete(memory, std::align_val_t(alignof(T)));
      } else {
        ::operator delete(memory);
      }
      throw;
    }
  }
  void RegisterType() override { T::RegisterProperties(); }
  std::string Name() override { return T::TypeName(); }
};

// One per process. Games and host sessions that fill it hold a use of it;
// it is emptied when the last use ends, so one game ending does not take
// the factories from under another that still runs.
class QUORVEL_EXPORT ComponentFactoryManager {
 public:
  // Registers the factory under its name and hands back the one it
  // replaces (null when the name was free).
  static std::shared_ptr<ComponentFactory> Register(std::unique_ptr<ComponentFactory> factory);
  template <typename T>
  static void RegisterDefault() {
    Register(std::make_unique<DefaultComponentFactory<T>>());
  }
  // Null for a name that has no factory.
  static std::shared_ptr<ComponentFactory> Get(const std::string& name);
  static bool Exists(const std::string& name);
  static std::size_t Count();
  // Drops every factory now.
  static void Clear();

  static void Retain();
  // Clears the registry when this was the last use.
  static void Release();
};

// The engine's own factories, registered before any game starts.
QUORVEL_EXPORT void RegisterBuiltinComponentFactories();
