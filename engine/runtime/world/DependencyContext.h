#pragma once
// What a component sees while its entity is built: it names the components
// it depends on, and the names decide the order in which they are attached.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "foundation/Export.h"

class Component;
class Entity;
class EntityLoader;

class QUORVEL_EXPORT DependencyContext {
 public:
  // Searches the components of an entity being loaded.
  explicit DependencyContext(EntityLoader* loader) : loader_(loader) {}
  // Searches the components an entity holds already (a space's own).
  explicit DependencyContext(Entity* entity) : entity_(entity) {}

  // The component of that type name, attached before the caller. An absent
  // one writes "Failed to resolve a dependency of <name>" to the error
  // stream and throws DependencyException.
  void Resolve(const std::string& name, Component*& out);
  // As Resolve, also checking the component's class.
  template <typename T>
  void Resolve(const std::string& name, T*& out) {
    Component* found = nullptr;
    Resolve(name, found);
    out = dynamic_cast<T*>(found);
    if (!out) WrongClass(name);
  }
  // As Resolve, without a result; an absent component is ignored.
  void Require(const std::string& name);

  // Components not yet named by another, attached after the named ones in
  // the order they were added.
  void AddPending(Component* component);
  bool IsPending(Component* component) const { return pendingSet_.count(component) != 0; }
  std::vector<Component*> Pending() const;
  // Named components in the order they were first named.
  const std::vector<Component*>& Order() const { return order_; }

  // The component whose dependencies are being injected: what it resolves
  // is attached before it.
  void SetRequester(Component* component) { requester_ = component; }
  // Every component that was named or pending: the named ones first, the
  // others after them, and each one after the components it resolved.
  std::vector<Component*> AttachOrder() const;

 private:
  Component* Find(const std::string& name) const;
  void Note(Component* component);
  [[noreturn]] void WrongClass(const std::string& name) const;

  EntityLoader* loader_ = nullptr;
  Entity* entity_ = nullptr;
  std::vector<Component*> order_;
  std::vector<Component*> pendingOrder_;
  std::unordered_set<Component*> pendingSet_;
  Component* requester_ = nullptr;
  std::unordered_map<Component*, std::vector<Component*>> dependencies_;
};
