#pragma once
// A node of the event tree: handlers per event id in connection order,
// ordered children, and per id the number of listeners at and below it.
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "foundation/Export.h"
#include "runtime/EventConnection.h"
#include "runtime/EventId.h"

class EventHierarchy;

namespace detail {
// One handler as connected to one node. The record and the node share it;
// whichever goes first leaves it so that the other does not touch it.
struct EventLink {
  std::shared_ptr<EventConnection> handler;
  EventHierarchy* node = nullptr;  // null once the node is destroyed
  bool active = true;              // false once disconnected
};
}  // namespace detail

// What a connect call returns; destroying it disconnects the handler.
class QUORVEL_EXPORT ConnectionRecord {
 public:
  ConnectionRecord() = default;
  ConnectionRecord(EventId id, std::shared_ptr<detail::EventLink> link, std::uint64_t sequence);
  ConnectionRecord(ConnectionRecord&& other) noexcept;
  ConnectionRecord& operator=(ConnectionRecord&& other) noexcept;
  ConnectionRecord(const ConnectionRecord&) = delete;
  ConnectionRecord& operator=(const ConnectionRecord&) = delete;
  ~ConnectionRecord();

  void Disconnect();

  EventId Id() const { return id_; }
  std::uint64_t Sequence() const { return sequence_; }
  // The node, or null after a move, a disconnect or the node's destruction.
  EventHierarchy* Node() const;
  EventConnection* Handler() const;

 private:
  EventId id_;
  std::shared_ptr<detail::EventLink> link_;
  std::uint64_t sequence_ = 0;
};

using ConnectionHolder = std::unique_ptr<ConnectionRecord>;
QUORVEL_EXPORT ConnectionHolder MakeConnectionHolder(ConnectionRecord&& record);

class QUORVEL_EXPORT EventHierarchy {
 public:
  EventHierarchy() = default;
  EventHierarchy(const EventHierarchy&) = delete;
  EventHierarchy& operator=(const EventHierarchy&) = delete;
  virtual ~EventHierarchy();

  ConnectionRecord Connect(EventId id, std::shared_ptr<EventConnection> handler);
  ConnectionRecord Connect(std::string_view name, std::shared_ptr<EventConnection> handler) {
    return Connect(EventId::FromName(name), std::move(handler));
  }
  template <typename T, typename E>
  ConnectionRecord Connect(EventId id, T* object, void (T::*handler)(E&)) {
    return Connect(id, std::make_shared<MemberFunctionCastConnection<T, E>>(object, handler));
  }
  template <typename T>
  ConnectionRecord Connect(EventId id, T* object, void (T::*handler)()) {
    return Connect(id, std::make_shared<MemberFunctionVoidConnection<T>>(object, handler));
  }
  template <typename T, typename H>
  ConnectionRecord Connect(std::string_view name, T* object, H handler) {
    return Connect(EventId::FromName(name), object, handler);
  }

  // To the handlers of this node, in connection order.
  void Dispatch(Event& event);
  // This node, then each ancestor up to the root.
  void DispatchUp(Event& event);
  // This node, then every subtree that has a listener for the event.
  void DispatchDown(Event& event);

  // Appends a node, taking it from its former parent if it had one.
  void AddChild(EventHierarchy* child);
  void RemoveChild(EventHierarchy* child);

  EventHierarchy* Parent() const { return parent_; }
  const std::vector<EventHierarchy*>& Children() const { return children_; }
  // Handlers for the id connected here or anywhere below.
  std::uint64_t ListenerCount(EventId id) const;
  std::size_t HandlerCount(EventId id) const;

  // Spare snapshot vectors kept for dispatches of many handlers.
  static std::size_t SnapshotPoolSize();
  static constexpr std::size_t kStackSnapshot = 512;

 private:
  friend class ConnectionRecord;
  using Slots = std::map<std::uint64_t, std::shared_ptr<detail::EventLink>>;

  void Disconnect(EventId id, std::uint64_t sequence);
  void Recount();

  EventHierarchy* parent_ = nullptr;
  std::vector<EventHierarchy*> children_;
  std::unordered_map<EventId, std::uint64_t> listeners_;
  std::uint64_t connectionCounter_ = 1;
  std::unordered_map<EventId, Slots> handlers_;
};
