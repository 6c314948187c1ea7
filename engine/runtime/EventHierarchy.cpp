#include "runtime/EventHierarchy.h"
#include <algorithm>
#include "foundation/Exception.h"

// A DispatchDown laid out flat: the nodes it visits, parents first, each
// with its parent's place in the list and its index among the parent's
// children, and its calls in delivery order. Valid while the root's tree
// version is the one it was built at.
struct EventHierarchy::Plan {
  struct Node {
    EventHierarchy* node;
    std::uint32_t parent;   // kRoot for the root
    std::uint32_t index;    // among the parent's children
    std::uint32_t entries;  // the node's entries for the id
  };
  struct Call {
    EventCall call;
    std::uint32_t node;
    std::uint32_t entry;  // among the node's entries
  };
  static constexpr std::uint32_t kRoot = ~std::uint32_t{0};
  EventId id;
  std::uint64_t version = 0;
  std::vector<Node> nodes;
  std::vector<Call> calls;
};

struct EventHierarchy::Plans {
  struct Item {
    EventId id;
    std::uint64_t seen;  // the tree version at the last dispatch
    std::shared_ptr<Plan> plan;
  };
  std::vector<Item> items;
};

namespace {
// Smaller subtrees are walked node by node.
constexpr std::uint64_t kPlannedListeners = 8;
}  // namespace

// A flat walk on this thread. While one calls a node's handler, the node
// frees no link and hands its entries to the walk if destroyed, as under a
// frame. Every change to any node stops the walk being flat.
struct EventHierarchy::Walk {
  static constexpr std::size_t kNone = ~std::size_t{0};
  // An ancestor of the node where the walk stopped being flat.
  struct Step {
    EventHierarchy* node;
    std::uint32_t index;
    bool destroyed;
  };
  explicit Walk(std::shared_ptr<Plan> plan);
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk();
  // The node whose handler runs, or null.
  EventHierarchy* Current() const { return position == kNone ? nullptr : plan->nodes[plan->calls[position].node].node; }
  // Whether the node, the current one or an ancestor, was destroyed while flat.
  bool Gone(const EventHierarchy* node) const { return std::find(gone.begin(), gone.end(), node) != gone.end(); }

  std::shared_ptr<Plan> plan;
  Walk* previous;
  std::size_t position = kNone;  // the call running
  bool changed = false;
  bool untidy = false;                // an entry of the current node was disconnected
  std::vector<Step>* path = nullptr;  // while it goes on node by node
  std::vector<EventHierarchy*> gone;  // the current node and its ancestors destroyed before that
  std::vector<Frame::Orphans> orphans;
};

EventHierarchy::Walk*& EventHierarchy::Walks() {
  thread_local Walk* walks = nullptr;
  return walks;
}

EventHierarchy::Walk::Walk(std::shared_ptr<Plan> plan) : plan(std::move(plan)), previous(Walks()) { Walks() = this; }

EventHierarchy::Walk::~Walk() {
  Walks() = previous;
  // A handler threw after disconnecting one of its node's.
  if (EventHierarchy* node = Current(); untidy && node && !Gone(node)) node->TidyAll();
}

// The rarer endings: a nested dispatch, or a node destroyed meanwhile.
void EventHierarchy::Frame::End() {
  if (node) {
    node->dispatching_ = previous;
    if (untidy) previous->untidy = true;
  } else if (orphaned) {
    if (previous) previous->Adopt(std::move(orphans.first), std::move(orphans.others));
    orphans.~Orphans();
  }
}

EventConnection::~EventConnection() = default;

void EventConnection::Resolve(EventCall& call) {
  call.invoke = [](EventCall& self, Event& event) { static_cast<EventConnection*>(self.target)->Invoke(event); };
  call.target = this;
}

// ---- ConnectionRecord ----

ConnectionRecord::ConnectionRecord(EventId id, std::shared_ptr<detail::EventLink> link, std::uint64_t sequence)
    : id_(id), link_(std::move(link)), sequence_(sequence) {}

ConnectionRecord::ConnectionRecord(ConnectionRecord&& other) noexcept
    : id_(other.id_), link_(std::move(other.link_)), sequence_(other.sequence_) {}

ConnectionRecord& ConnectionRecord::operator=(ConnectionRecord&& other) noexcept {
  if (this != &other) {
    Disconnect();
    id_ = other.id_;
    link_ = std::move(other.link_);
    sequence_ = other.sequence_;
  }
  return *this;
}

ConnectionRecord::~ConnectionRecord() { Disconnect(); }

void ConnectionRecord::Disconnect() {
  if (!link_) return;
  std::shared_ptr<detail::EventLink> link = std::move(link_);
  if (EventHierarchy* node = link->node) {
    link->node = nullptr;
    node->Disconnect(id_, sequence_);
  }
}

EventHierarchy* ConnectionRecord::Node() const { return link_ ? link_->node : nullptr; }
EventConnection* ConnectionRecord::Handler() const { return link_ ? link_->handler.get() : nullptr; }

ConnectionHolder MakeConnectionHolder(ConnectionRecord&& record) {
  return std::make_unique<ConnectionRecord>(std::move(record));
}

// ---- EventHierarchy ----

EventHierarchy::EventHierarchy() = default;

EventHierarchy::~EventHierarchy() {
  // Records that outlive the node must not reach back into it.
  auto release = [](Slot& slot) {
    for (Entry& entry : slot.entries) {
      if (!entry.link) continue;
      entry.link->node = nullptr;
    }
  };
  release(first_);
  for (Slot& slot : others_) release(slot);
  // A handler is destroying the node it was called from: the dispatches of
  // the node still list these links.
  bool adopted = false;
  if (dispatching_) {
    for (Frame* frame = dispatching_; frame; frame = frame->previous) frame->node = nullptr;
    dispatching_->Adopt(std::move(first_.entries), std::move(others_));
    adopted = true;
  }
  // Or a flat walk is calling it, or walks through it.
  for (Walk* walk = Walks(); walk; walk = walk->previous) {
    walk->changed = true;
    if (walk->Current() == this && !adopted) {
      walk->orphans.push_back(Frame::Orphans{std::move(first_.entries), std::move(others_)});
      adopted = true;
    }
    if (walk->position != Walk::kNone) {
      const Plan& plan = *walk->plan;
      for (std::uint32_t n = plan.calls[walk->position].node; n != Plan::kRoot; n = plan.nodes[n].parent) {
        if (plan.nodes[n].node == this) walk->gone.push_back(this);
      }
    }
    if (walk->path) {
      for (Walk::Step& step : *walk->path) {
        if (step.node == this) step.destroyed = true;
      }
    }
  }
  // Children outlive their parent only detached: they must not keep a
  // pointer to freed memory.
  for (EventHierarchy* child : children_) child->parent_ = nullptr;
  children_.clear();
  if (parent_) {
    auto& siblings = parent_->children_;
    if (auto it = std::find(siblings.begin(), siblings.end(), this); it != siblings.end()) siblings.erase(it);
    ++parent_->version_;
    first_.entries.clear();
    others_.clear();
    parent_->Recount();
    parent_->Touch();
  }
}

EventHierarchy::Slot* EventHierarchy::FindOtherSlot(EventId id) {
  for (Slot& slot : others_) {
    if (slot.id == id) return &slot;
  }
  return nullptr;
}

ConnectionRecord EventHierarchy::Connect(EventId id, std::shared_ptr<EventConnection> handler) {
  const std::uint64_t sequence = ++connectionCounter_;
  auto link = std::make_shared<detail::EventLink>();
  link->handler = std::move(handler);
  link->node = this;
  Slot* slot = FindSlot(id);
  if (!slot) {
    // The first slot is unused only while there are no others.
    slot = first_.entries.empty() ? &first_ : &others_.emplace_back();
    slot->id = id;
  }
  // A dispatch of the node reads the entries from where they were: tell it
  // when they may move.
  for (Frame* frame = dispatching_; frame; frame = frame->previous) frame->grown = true;
  Entry& entry = slot->entries.emplace_back(Entry{EventCall{}, sequence, link});
  link->handler->Resolve(entry.call);
  slot->call = slot->live == 0 ? entry.call : EventCall{};
  if (++slot->live == 1) Recount();
  Touch();
  return ConnectionRecord(id, std::move(link), sequence);
}

void EventHierarchy::Disconnect(EventId id, std::uint64_t sequence) {
  Slot* slot = FindSlot(id);
  if (!slot) return;
  const auto it = std::lower_bound(slot->entries.begin(), slot->entries.end(), sequence,
                                   [](const Entry& e, std::uint64_t s) { return e.sequence < s; });
  if (it == slot->entries.end() || it->sequence != sequence || !it->call.invoke) return;
  // The handler may be running: its call has read what it needs.
  it->call.invoke = nullptr;
  --slot->live;
  ++slot->disconnected;
  slot->call = EventCall{};
  if (slot->live == 1) {
    for (const Entry& entry : slot->entries) {
      if (entry.call.invoke) slot->call = entry.call;
    }
  }
  // A running dispatch may list the link.
  const bool deferred = DeferTidy();
  if (dispatching_) {
    dispatching_->untidy = true;
  } else if (!deferred) {
    it->link.reset();
  }
  const bool empty = slot->live == 0;
  if (!dispatching_ && !deferred && (empty || slot->disconnected > slot->live)) Tidy(*slot);
  if (empty) Recount();
  Touch();
}

bool EventHierarchy::DeferTidy() {
  bool deferred = false;
  for (Walk* walk = Walks(); walk; walk = walk->previous) {
    if (walk->Current() == this) {
      walk->untidy = true;
      deferred = true;
    }
  }
  return deferred;
}

void EventHierarchy::Touch() {
  for (EventHierarchy* node = this; node; node = node->parent_) ++node->treeVersion_;
  for (Walk* walk = Walks(); walk; walk = walk->previous) walk->changed = true;
}

// Drops the disconnected entries of a slot, and the slot once it is empty.
// Never while a dispatch of the node runs.
void EventHierarchy::Tidy(Slot& slot) {
  if (slot.disconnected != 0) {
    std::erase_if(slot.entries, [](const Entry& e) { return !e.call.invoke; });
    slot.disconnected = 0;
    Touch();  // the entries moved
  }
  if (!slot.entries.empty()) return;
  if (&slot != &first_) {
    others_.erase(others_.begin() + (&slot - others_.data()));
  } else if (others_.empty()) {
    first_ = Slot{};
  } else {
    first_ = std::move(others_.back());
    others_.pop_back();
  }
}

void EventHierarchy::TidyAll() {
  // Still running, from an outer dispatch or a flat walk.
  if (dispatching_) {
    dispatching_->untidy = true;
    return;
  }
  if (DeferTidy()) return;
  for (std::size_t i = others_.size(); i-- > 0;) {
    if (others_[i].disconnected != 0) Tidy(others_[i]);
  }
  if (first_.disconnected != 0) Tidy(first_);
}

void EventHierarchy::Recount() {
  for (EventHierarchy* node = this; node; node = node->parent_) {
    ++node->version_;
    std::vector<Count>& counts = node->listeners_;
    counts.clear();
    auto add = [&counts](EventId id, std::uint64_t n, std::uint64_t below) {
      for (Count& c : counts) {
        if (c.id == id) {
          c.count += n;
          c.below += below;
          return;
        }
      }
      counts.push_back(Count{id, n, below});
    };
    if (node->first_.live != 0) add(node->first_.id, node->first_.live, 0);
    for (const Slot& slot : node->others_) {
      if (slot.live != 0) add(slot.id, slot.live, 0);
    }
    for (const EventHierarchy* child : node->children_) {
      for (const Count& c : child->listeners_) add(c.id, c.count, c.count);
    }
  }
}

[[gnu::always_inline]] inline void EventHierarchy::Deliver(Slot& slot, Event& event, Frame& frame) {
  // One handler: the list is that handler.
  if (slot.call.invoke) {
    slot.call.invoke(slot.call, event);
  } else {
    DeliverListed(slot, event, frame);
  }
}

bool EventHierarchy::DispatchOwn(Event& event) {
  Slot* slot = FindSlot(event.Id());
  if (!slot || slot->live == 0) return true;
  Frame frame(this);
  Deliver(*slot, event, frame);
  return frame.node != nullptr;
}

void EventHierarchy::DeliverFrom(Slot& slot, Event& event, Frame& frame, std::size_t start, std::size_t end) {
  // The entries at the start are the ones delivered to: handlers connected
  // meanwhile are appended after them, and none is removed before the
  // dispatch ends.
  const EventId id = slot.id;
  Entry* entries = slot.entries.data();
  for (std::size_t i = start; i < end; ++i) {
    // A handler disconnected by an earlier one has no call: its object may
    // be gone.
    EventCall& call = entries[i].call;
    if (!call.invoke) continue;
    call.invoke(call, event);
    if (!frame.node || frame.grown) [[unlikely]] {
      // A destroyed node took its handlers with it; a connection may have
      // moved the entries.
      if (!frame.node) return;
      entries = FindSlot(id)->entries.data();
    }
  }
}

void EventHierarchy::DispatchUp(Event& event) {
  for (EventHierarchy* node = this; node;) {
    EventHierarchy* next = node->parent_;
    node->Dispatch(event);
    node = next;
  }
}

std::size_t EventHierarchy::RouteFor(EventId id) {
  std::size_t r = 0;
  while (r < routes_.size() && routes_[r].id != id) ++r;
  if (r == routes_.size()) routes_.push_back(Route{id, version_ - 1, {}});
  Route& route = routes_[r];
  if (route.version != version_) {
    route.steps.clear();
    for (std::size_t i = 0; i < children_.size(); ++i) {
      EventHierarchy* child = children_[i];
      if (child->ListenerCount(id) == 0) continue;
      route.steps.push_back(Step{child, static_cast<std::uint32_t>(i), child->ListenersBelow(id) == 0});
    }
    route.version = version_;
  }
  return r;
}

void EventHierarchy::DispatchDown(Event& event) {
  const EventId id = event.Id();
  std::shared_ptr<Plan> plan = ListenerCount(id) >= kPlannedListeners ? PlanFor(id) : nullptr;
  if (!plan) {
    DispatchDownWalk(event);
    return;
  }
  Walk walk(std::move(plan));
  Plan::Call* const calls = walk.plan->calls.data();
  const std::size_t count = walk.plan->calls.size();
  for (std::size_t p = 0; p < count; ++p) {
    walk.position = p;
    calls[p].call.invoke(calls[p].call, event);
    if (walk.changed) [[unlikely]] {
      Resume(walk, event);
      return;
    }
  }
  walk.position = Walk::kNone;
}

std::shared_ptr<EventHierarchy::Plan> EventHierarchy::PlanFor(EventId id) {
  if (!plans_) plans_ = std::make_unique<Plans>();
  Plans::Item* item = nullptr;
  for (Plans::Item& i : plans_->items) {
    if (i.id == id) item = &i;
  }
  if (!item) item = &plans_->items.emplace_back(Plans::Item{id, treeVersion_ - 1, nullptr});
  if (item->plan && item->plan->version == treeVersion_) return item->plan;
  item->plan.reset();
  if (item->seen != treeVersion_) {
    item->seen = treeVersion_;
    return nullptr;
  }
  // The subtree held still between two dispatches.
  auto plan = std::make_shared<Plan>();
  plan->id = id;
  plan->version = treeVersion_;
  plan->calls.reserve(ListenerCount(id));
  LayOut(*plan, Plan::kRoot, 0);
  item->plan = plan;
  return plan;
}

// The nodes and calls DispatchDown reaches while nothing changes: the
// node's handlers in connection order, then each child with a listener.
void EventHierarchy::LayOut(Plan& plan, std::uint32_t parent, std::uint32_t index) {
  const auto here = static_cast<std::uint32_t>(plan.nodes.size());
  const Slot* slot = FindSlot(plan.id);
  const std::size_t entries = slot && slot->live != 0 ? slot->entries.size() : 0;
  plan.nodes.push_back(Plan::Node{this, parent, index, static_cast<std::uint32_t>(entries)});
  for (std::size_t j = 0; j < entries; ++j) {
    const Entry& entry = slot->entries[j];
    if (entry.call.invoke) plan.calls.push_back(Plan::Call{entry.call, here, static_cast<std::uint32_t>(j)});
  }
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->ListenerCount(plan.id) != 0) children_[i]->LayOut(plan, here, static_cast<std::uint32_t>(i));
  }
}

// Goes on as the walk node by node would after the call: the node's later
// handlers and its children, then each ancestor's later children by index.
// A node destroyed meanwhile is not touched again.
void EventHierarchy::Resume(Walk& walk, Event& event) {
  const Plan& plan = *walk.plan;
  const EventId id = plan.id;
  const Plan::Call& at = plan.calls[walk.position];
  std::vector<Walk::Step> path;
  for (std::uint32_t n = at.node; n != Plan::kRoot; n = plan.nodes[n].parent) {
    path.push_back(Walk::Step{plan.nodes[n].node, plan.nodes[n].index, walk.Gone(plan.nodes[n].node)});
  }
  struct Watch {
    Walk& walk;
    ~Watch() { walk.path = nullptr; }
  } watch{walk};
  walk.path = &path;
  {
    const bool alive = !path.front().destroyed;
    const bool untidy = walk.untidy;
    walk.position = Walk::kNone;
    walk.untidy = false;
    if (alive) {
      EventHierarchy* node = path.front().node;
      Frame frame(node);
      frame.untidy = untidy;
      const std::uint32_t end = plan.nodes[at.node].entries;
      if (Slot* slot = node->FindSlot(id); slot && at.entry + 1 < end) {
        node->DeliverFrom(*slot, event, frame, at.entry + 1, end);
      }
      if (frame.node) node->DispatchChildren(event, frame);
    }
  }
  for (std::size_t k = 1; k < path.size(); ++k) {
    if (path[k].destroyed) continue;
    EventHierarchy* node = path[k].node;
    Frame frame(node);
    for (std::size_t i = path[k - 1].index + std::size_t{1}; frame.node && i < node->children_.size(); ++i) {
      EventHierarchy* child = node->children_[i];
      if (child->ListenerCount(id) != 0) child->DispatchDownWalk(event);
    }
  }
}

void EventHierarchy::DispatchDownWalk(Event& event) {
  // One frame over the node's own handlers and the walk below: a handler
  // may destroy the node there too, and its children go with it.
  Frame frame(this);
  Slot* slot = FindSlot(event.Id());
  if (slot && slot->live != 0) {
    Deliver(*slot, event, frame);
    if (!frame.node) return;
  }
  DispatchChildren(event, frame);
}

void EventHierarchy::DispatchChildren(Event& event) {
  if (children_.empty()) return;
  Frame frame(this);
  DispatchChildren(event, frame);
}

void EventHierarchy::DispatchChildren(Event& event, Frame& frame) {
  if (children_.empty()) return;
  const EventId id = event.Id();
  // The children with a listener, from the route while nothing has changed;
  // once a handler changes the children or the counts below this node,
  // child by child as the rule reads: by index, re-reading the number of
  // children each step. The route's steps are read only while the version
  // is the one they were built at.
  const std::uint64_t version = version_;
  const Step* steps;
  std::size_t count;
  {
    const Route& route = routes_[RouteFor(id)];
    steps = route.steps.data();
    count = route.steps.size();
  }
  std::size_t next = 0;
  for (std::size_t k = 0;; ++k) {
    if (k == count) return;
    const Step step = steps[k];
    next = step.index + std::size_t{1};
    // Brings the next nodes and the next handler in while this one runs.
    // The next child is still a child: the version has not moved.
    if (k + 2 < count) __builtin_prefetch(steps[k + 2].child);
    if (k + 1 < count) __builtin_prefetch(steps[k + 1].child->first_.call.target);
    if (step.ownOnly) {
      // Nothing below it listens, and nothing can start to without a
      // recount, which changes this node's version too.
      const bool alive = step.child->DispatchHere(event);
      if (!frame.node) return;
      if (version_ == version) continue;
      if (alive) step.child->DispatchChildren(event);
    } else {
      step.child->DispatchDownWalk(event);
    }
    if (!frame.node) return;
    if (version_ != version) break;
  }
  for (std::size_t i = next; frame.node && i < children_.size(); ++i) {
    EventHierarchy* child = children_[i];
    if (child->ListenerCount(id) != 0) child->DispatchDownWalk(event);
  }
}

void EventHierarchy::AddChild(EventHierarchy* child) {
  if (!child) throw Exception("Tried to add a null child");
  for (const EventHierarchy* node = this; node; node = node->parent_) {
    if (node == child) throw Exception("Tried to add a node below itself");
  }
  if (child->parent_) child->parent_->RemoveChild(child);
  children_.push_back(child);
  ++version_;
  child->parent_ = this;
  if (!child->listeners_.empty()) Recount();
  Touch();
}

void EventHierarchy::RemoveChild(EventHierarchy* child) {
  if (!child || child->parent_ != this) throw Exception("Tried to remove a child when they weren't really a child");
  if (auto it = std::find(children_.begin(), children_.end(), child); it != children_.end()) children_.erase(it);
  ++version_;
  child->parent_ = nullptr;
  if (!child->listeners_.empty()) Recount();
  Touch();
}

std::uint64_t EventHierarchy::ListenersBelow(EventId id) const {
  for (const Count& c : listeners_) {
    if (c.id == id) return c.below;
  }
  return 0;
}

std::uint64_t EventHierarchy::ListenerCount(EventId id) const {
  for (const Count& c : listeners_) {
    if (c.id == id) return c.count;
  }
  return 0;
}

std::size_t EventHierarchy::HandlerCount(EventId id) const {
  const Slot* slot = FindSlot(id);
  return slot ? slot->live : 0;
}
