#include "input/KeyBindingRegistry.h"
#include <limits>
#include <mutex>
#include "foundation/Exception.h"

std::uint32_t KeyBindings::GetOrCreate(const std::string& name, std::uint16_t code) {
  {
    std::shared_lock lookup(namesLock_);
    const auto found = ids_.find(name);
    if (found != ids_.end()) return found->second;
  }
  std::unique_lock names(namesLock_);
  // Another thread may have added it between the two locks.
  const auto found = ids_.find(name);
  if (found != ids_.end()) return found->second;
  if (last_ == std::numeric_limits<std::uint16_t>::max()) {
    throw Exception("Too many key bindings: no id is left for " + name);
  }
  const std::uint16_t id = ++last_;
  auto binding = std::make_unique<KeyBinding>();
  binding->id = id;
  binding->name = name;
  binding->code.store(code);
  {
    std::unique_lock entries(entriesLock_);
    entries_.emplace(id, std::move(binding));
  }
  ids_.emplace(name, id);
  return id;
}

KeyBinding* KeyBindings::Lookup(std::uint16_t id) const {
  std::shared_lock lookup(entriesLock_);
  const auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : found->second.get();
}

KeyBindings& KeyBindingRegistry::Process() {
  static KeyBindings bindings;
  return bindings;
}

std::uint32_t KeyBindingRegistry::GetOrCreate(const std::string& name, std::uint16_t code) {
  return Process().GetOrCreate(name, code);
}

KeyBinding* KeyTable::Lookup(std::uint16_t id) { return KeyBindingRegistry::Process().Lookup(id); }
