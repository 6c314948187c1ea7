#pragma once
// A node of the event tree: handlers per event id in connection order,
// ordered children, and per id the number of listeners at and below it.
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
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
  EventHierarchy* node = nullptr;  // null once disconnected or the node is destroyed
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
  EventHierarchy();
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
  void Dispatch(Event& event) { DispatchHere(event); }
  // This node, then each ancestor up to the root.
  void DispatchUp(Event& event);
  // This node, then every subtree that has a listener for the event. Over
  // a subtree that held still since the last dispatch of the id, the calls
  // run from a flat list of them; the first change a handler makes hands
  // the rest of the walk back to the tree.
  void DispatchDown(Event& event);

  // Appends a node, taking it from its former parent if it had one.
  void AddChild(EventHierarchy* child);
  void RemoveChild(EventHierarchy* child);

  EventHierarchy* Parent() const { return parent_; }
  const std::vector<EventHierarchy*>& Children() const { return children_; }
  // Handlers for the id connected here or anywhere below.
  std::uint64_t ListenerCount(EventId id) const;
  std::size_t HandlerCount(EventId id) const;

 private:
  friend class ConnectionRecord;
  // One connection at this node, with its handler's call taken once at
  // connection; a null call marks it disconnected. A disconnected entry
  // stays, with its link when a dispatch of this node might still hold it,
  // until the node next tidies up. A dispatch reads the call only: one
  // cache line per handler.
  struct Entry {
    EventCall call;
    std::uint64_t sequence;
    std::shared_ptr<detail::EventLink> link;
  };
  // The connections for one id in ascending sequence, that is in connection
  // order; `live` counts the connected ones. What a dispatch reads comes
  // first.
  struct Slot {
    EventId id;      // 0, never issued, while the slot is unused
    EventCall call;  // the connected handler's call while live is 1
    std::uint32_t live = 0;
    std::uint32_t disconnected = 0;
    std::vector<Entry> entries;
  };
  struct Count {
    EventId id;
    std::uint64_t count;
    std::uint64_t below;  // the part of count connected to the children and below
  };
  // A child DispatchDown visits for an id, and whether its listeners are all
  // its own, none below it.
  struct Step {
    EventHierarchy* child;
    std::uint32_t index;
    bool ownOnly;
  };
  // The children DispatchDown visits for an id, valid while the node's
  // version is the one it was built at.
  struct Route {
    EventId id;
    std::uint64_t version;
    std::vector<Step> steps;
  };
  // A flat DispatchDown: its list of calls, the lists of a node's ids, and
  // a flat walk running on this thread.
  struct Plan;
  struct Plans;
  struct Walk;
  // A dispatch running on this node. While one runs, the node frees no
  // link: a disconnected entry keeps its link until the outermost dispatch
  // of the node ends, and a node destroyed by one of its own handlers hands
  // its entries to the innermost dispatch, which passes them outward, so
  // the last one frees them. A flat walk calling one of the node's handlers
  // keeps its links in the same way.
  struct Frame {
    [[gnu::always_inline]] explicit Frame(EventHierarchy* node) : node(node), previous(node->dispatching_) {
      node->dispatching_ = this;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    [[gnu::always_inline]] ~Frame() {
      if (node && !previous) {
        node->dispatching_ = nullptr;
        if (untidy) node->TidyAll();
      } else {
        End();
      }
    }
    [[gnu::noinline]] void End();
    // Takes the entries of the destroyed node.
    void Adopt(std::vector<Entry>&& first, std::vector<Slot>&& others) noexcept {
      new (&orphans) Orphans{std::move(first), std::move(others)};
      orphaned = true;
    }

    struct Orphans {
      std::vector<Entry> first;
      std::vector<Slot> others;
    };
    // node and previous lie apart, so that they are stored and read back
    // one by one rather than stored as a pair and read back in halves.
    EventHierarchy* node;   // null once the node is destroyed
    bool untidy = false;    // entries were disconnected meanwhile
    bool orphaned = false;  // orphans holds the destroyed node's entries
    bool grown = false;     // a handler was connected meanwhile
    Frame* previous;        // an outer dispatch of the same node
    // Left unmade until a node is destroyed under the frame, so that a
    // dispatch pays nothing for it.
    union {
      Orphans orphans;
    };
  };

  Slot* FindSlot(EventId id) { return first_.id == id ? &first_ : FindOtherSlot(id); }
  const Slot* FindSlot(EventId id) const { return const_cast<EventHierarchy*>(this)->FindSlot(id); }
  Slot* FindOtherSlot(EventId id);
  // Calls the slot's handlers under the node's frame.
  void Deliver(Slot& slot, Event& event, Frame& frame);
  void DeliverListed(Slot& slot, Event& event, Frame& frame) {
    DeliverFrom(slot, event, frame, 0, slot.entries.size());
  }
  // The live entries of [start, end), as they were when the dispatch began.
  void DeliverFrom(Slot& slot, Event& event, Frame& frame, std::size_t start, std::size_t end);
  // Dispatch; false when a handler destroyed the node. One handler for the
  // node's first id, the commonest case, is called inline.
  [[gnu::always_inline]] bool DispatchHere(Event& event) {
    if (first_.id == event.Id() && first_.call.invoke) {
      Frame frame(this);
      first_.call.invoke(first_.call, event);
      return frame.node != nullptr;
    }
    return DispatchOwn(event);
  }
  bool DispatchOwn(Event& event);
  // DispatchDown node by node.
  void DispatchDownWalk(Event& event);
  // The flat list of DispatchDown's calls for the id, or null while the
  // subtree is changing.
  std::shared_ptr<Plan> PlanFor(EventId id);
  void LayOut(Plan& plan, std::uint32_t parent, std::uint32_t index);
  // The rest of a flat DispatchDown after a handler changed something.
  static void Resume(Walk& walk, Event& event);
  // The innermost flat walk of this thread.
  static Walk*& Walks();
  // Marks the flat walks calling one of the node's handlers as owing it a
  // tidy-up; false when there are none.
  bool DeferTidy();
  // A change to the node's handlers or children: the lists of the node and
  // of its ancestors are out of date, and running flat walks stop being flat.
  void Touch();
  // DispatchDown's walk of the children, under the node's frame.
  void DispatchChildren(Event& event, Frame& frame);
  void DispatchChildren(Event& event);
  void Disconnect(EventId id, std::uint64_t sequence);
  void Tidy(Slot& slot);
  void TidyAll();
  void Recount();
  std::size_t RouteFor(EventId id);
  std::uint64_t ListenersBelow(EventId id) const;

  // The first id's handlers in the node itself, so that a dispatch to a
  // node with one id reads one cache line of it (the frame pointer, the id
  // and the call); the ids after the first.
  Frame* dispatching_ = nullptr;  // the innermost dispatch of this node
  Slot first_;
  // What a walk of the children reads, in the next cache line.
  // Changes with the children and with their listener counts.
  std::uint64_t version_ = 0;
  std::vector<EventHierarchy*> children_;
  std::vector<Route> routes_;
  std::vector<Slot> others_;
  EventHierarchy* parent_ = nullptr;
  std::vector<Count> listeners_;
  std::uint64_t connectionCounter_ = 1;
  // Changes with anything at or below the node.
  std::uint64_t treeVersion_ = 0;
  std::unique_ptr<Plans> plans_;
};
