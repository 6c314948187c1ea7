#pragma once
// The base of every component of an entity.
#include <memory>
#include <string_view>
#include <unordered_map>
#include <luabind/object_fwd.hpp>
#include "foundation/Export.h"
#include "runtime/EventHierarchy.h"

struct lua_State;
class Entity;
class Space;
class DependencyContext;
namespace Serialization {
class Value;
class ParserState;
}  // namespace Serialization

class QUORVEL_EXPORT Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  virtual void InjectDependencies(DependencyContext& context) = 0;
  // The base refuses: a component overrides this or Deserialize.
  virtual void DeserializeState(Serialization::ParserState& state);
  // The base reads the value through a structured reader.
  virtual void Deserialize(const Serialization::Value& value);
  virtual void Initialize(Entity* owner, Space* space) = 0;
  virtual void Reload(const Serialization::Value& value);
  virtual void EditorSave(Serialization::Value& value);
  virtual luabind::object ToLua(lua_State* L) = 0;

  // Stores the owner and its space, initialises, then marks initialised.
  void Attach(Entity* owner, Space* space);
  bool IsInitialized() const { return initialized_; }
  Entity* Owner() const { return owner_; }
  Space* GetSpace() const { return space_; }

  // One connection per event id: a second one for an id is dropped and the
  // first stays. Returns whether the handler was connected.
  bool ConnectEvent(EventHierarchy& node, EventId id, std::unique_ptr<EventConnection> handler);
  bool ConnectEvent(EventHierarchy& node, std::string_view name, std::unique_ptr<EventConnection> handler) {
    return ConnectEvent(node, EventId::FromName(name), std::move(handler));
  }
  template <typename T, typename E>
  bool ConnectEvent(EventHierarchy& node, std::string_view name, T* object, void (T::*handler)(E&)) {
    return ConnectEvent(node, name, std::make_unique<MemberFunctionCastConnection<T, E>>(object, handler));
  }
  template <typename T>
  bool ConnectEvent(EventHierarchy& node, std::string_view name, T* object, void (T::*handler)()) {
    return ConnectEvent(node, name, std::make_unique<MemberFunctionVoidConnection<T>>(object, handler));
  }
  bool HasConnection(EventId id) const { return connections_.count(id) != 0; }

 private:
  Entity* owner_ = nullptr;
  Space* space_ = nullptr;
  std::unordered_map<EventId, ConnectionRecord> connections_;
  bool initialized_ = false;
};
