/*
 * Looks up components by name while an entity is built and records who asked for whom. The builder
 * adds the components as pending, sets each as requester while it resolves its dependencies, and
 * then reads AttachOrder. Each successful lookup goes through Note, which feeds both the order and
 * the dependency lists.
 */
#include "runtime/world/DependencyContext.h"
#include <algorithm>
#include <iostream>
#include "foundation/Exception.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/Entity.h"

Component* DependencyContext::Find(const std::string& name) const {
  if (loader_) {
    const auto found = loader_->components.find(name);
    return found == loader_->components.end() ? nullptr : found->second.Get();
  }
  return entity_ ? entity_->GetComponent(name) : nullptr;
}

void DependencyContext::Note(Component* component) {
  // A component is either pending or ordered: once named, it leaves the pending list, so
  // AttachOrder places it with the named ones.
  if (pendingSet_.erase(component) != 0) {
    pendingOrder_.erase(std::find(pendingOrder_.begin(), pendingOrder_.end(), component));
  }
  if (std::find(order_.begin(), order_.end(), component) == order_.end()) order_.push_back(component);
  // A component that names itself adds no dependency.
  if (requester_ && requester_ != component) dependencies_[requester_].push_back(component);
}

void DependencyContext::Resolve(const std::string& name, Component*& out) {
  Component* found = Find(name);
  if (!found) {
    std::cerr << "Failed to resolve a dependency of " << name << std::endl;
    throw DependencyException("Could not resolve dependency `" + name + "`");
  }
  out = found;
  Note(found);
}

void DependencyContext::Require(const std::string& name) {
  if (Component* found = Find(name)) Note(found);
}

void DependencyContext::AddPending(Component* component) {
  if (component && pendingSet_.insert(component).second) pendingOrder_.push_back(component);
}

std::vector<Component*> DependencyContext::Pending() const { return pendingOrder_; }

void DependencyContext::WrongClass(const std::string& name) const {
  throw DependencyException("The dependency `" + name + "` is not of the class its user expects");
}

// If A resolves B and then B resolves C, order_ is B, C and A stays pending. Visiting B emits C
// before B, and A follows: C, B, A.
std::vector<Component*> DependencyContext::AttachOrder() const {
  std::vector<Component*> result;
  std::unordered_set<Component*> visited;
  // Depth first, dependencies before their users; a cycle is cut where it
  // closes.
  auto visit = [&](auto&& self, Component* component) -> void {
    // Marking before the recursion ends cycles and also drops repeated dependencies.
    if (!visited.insert(component).second) return;
    const auto found = dependencies_.find(component);
    if (found != dependencies_.end()) {
      for (Component* dependency : found->second) self(self, dependency);
    }
    result.push_back(component);
  };
  for (Component* component : order_) visit(visit, component);
  for (Component* component : pendingOrder_) visit(visit, component);
  return result;
}
