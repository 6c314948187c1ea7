#pragma once
// Named key bindings shared by the whole process: a binding has a 16-bit id
// (the first is 1) and the key code it was created with.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include "foundation/Export.h"

struct QUORVEL_EXPORT KeyBinding {
  std::uint16_t id;
  std::string name;
  std::atomic<std::uint16_t> code;
};

// One set of bindings; the process keeps one behind KeyBindingRegistry and
// KeyTable. Thread-safe.
class QUORVEL_EXPORT KeyBindings {
 public:
  // The id of the binding of that name; a new binding with the given code
  // when there is none. Throws Exception once all 65535 ids are given out.
  std::uint32_t GetOrCreate(const std::string& name, std::uint16_t code);
  // The binding with that id, or null. Bindings live as long as their set.
  KeyBinding* Lookup(std::uint16_t id) const;

 private:
  mutable std::shared_mutex namesLock_;
  std::unordered_map<std::string, std::uint16_t> ids_;
  mutable std::shared_mutex entriesLock_;
  std::unordered_map<std::uint16_t, std::unique_ptr<KeyBinding>> entries_;
  std::uint16_t last_ = 0;
};

class QUORVEL_EXPORT KeyBindingRegistry {
 public:
  // The process's bindings: the existing binding's id (its code unchanged),
  // else a new binding's.
  static std::uint32_t GetOrCreate(const std::string& name, std::uint16_t code);
  static KeyBindings& Process();
};

class QUORVEL_EXPORT KeyTable {
 public:
  // The process's binding with that id, or null.
  static KeyBinding* Lookup(std::uint16_t id);
};
