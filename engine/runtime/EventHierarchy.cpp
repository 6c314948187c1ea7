#include "runtime/EventHierarchy.h"
#include <algorithm>
#include <mutex>
#include <new>
#include <shared_mutex>
#include "foundation/Exception.h"

namespace {
using LinkPtr = std::shared_ptr<detail::EventLink>;

struct SnapshotPool {
  std::shared_mutex lock;
  std::vector<std::vector<LinkPtr>> spares;
};

SnapshotPool& ThePool() {
  static SnapshotPool pool;
  return pool;
}

// A dispatch's copy of the handlers it delivers to: on the stack up to
// kStackSnapshot handlers, else in a vector borrowed from the pool. The
// copies keep the links alive for the whole dispatch.
class Snapshot {
 public:
  explicit Snapshot(std::size_t count) {
    if (count > EventHierarchy::kStackSnapshot) {
      SnapshotPool& pool = ThePool();
      {
        std::unique_lock lock(pool.lock);
        if (!pool.spares.empty()) {
          heap_ = std::move(pool.spares.back());
          pool.spares.pop_back();
        }
      }
      heap_.reserve(count);
      pooled_ = true;
    }
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  ~Snapshot() {
    if (!pooled_) {
      for (std::size_t i = 0; i < filled_; ++i) StackAt(i).~LinkPtr();
      return;
    }
    heap_.clear();
    if (heap_.capacity() > EventHierarchy::kStackSnapshot) {
      SnapshotPool& pool = ThePool();
      std::unique_lock lock(pool.lock);
      pool.spares.push_back(std::move(heap_));
    }
  }

  void Push(const LinkPtr& link) {
    if (pooled_) {
      heap_.push_back(link);
    } else {
      new (&stack_[filled_ * sizeof(LinkPtr)]) LinkPtr(link);
    }
    ++filled_;
  }
  std::size_t Size() const { return filled_; }
  const LinkPtr& At(std::size_t i) { return pooled_ ? heap_[i] : StackAt(i); }

 private:
  LinkPtr& StackAt(std::size_t i) { return *std::launder(reinterpret_cast<LinkPtr*>(&stack_[i * sizeof(LinkPtr)])); }

  std::size_t filled_ = 0;
  bool pooled_ = false;
  std::vector<LinkPtr> heap_;
  alignas(LinkPtr) unsigned char stack_[EventHierarchy::kStackSnapshot * sizeof(LinkPtr)];
};
}  // namespace

EventConnection::~EventConnection() = default;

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
  link->active = false;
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

EventHierarchy::~EventHierarchy() {
  // Records that outlive the node must not reach back into it.
  for (auto& [id, slots] : handlers_) {
    for (auto& [sequence, link] : slots) {
      link->node = nullptr;
      link->active = false;
    }
  }
  // Children outlive their parent only detached: they must not keep a
  // pointer to freed memory.
  for (EventHierarchy* child : children_) child->parent_ = nullptr;
  children_.clear();
  if (parent_) {
    auto& siblings = parent_->children_;
    if (auto it = std::find(siblings.begin(), siblings.end(), this); it != siblings.end()) siblings.erase(it);
    handlers_.clear();
    parent_->Recount();
  }
}

ConnectionRecord EventHierarchy::Connect(EventId id, std::shared_ptr<EventConnection> handler) {
  const std::uint64_t sequence = ++connectionCounter_;
  auto link = std::make_shared<detail::EventLink>();
  link->handler = std::move(handler);
  link->node = this;
  Slots& slots = handlers_[id];
  slots.emplace(sequence, link);
  if (slots.size() == 1) Recount();
  return ConnectionRecord(id, std::move(link), sequence);
}

void EventHierarchy::Disconnect(EventId id, std::uint64_t sequence) {
  auto it = handlers_.find(id);
  if (it == handlers_.end()) return;
  it->second.erase(sequence);
  if (it->second.empty()) {
    handlers_.erase(it);
    Recount();
  }
}

void EventHierarchy::Recount() {
  for (EventHierarchy* node = this; node; node = node->parent_) {
    node->listeners_.clear();
    for (const auto& [id, slots] : node->handlers_) node->listeners_[id] += slots.size();
    for (const EventHierarchy* child : node->children_) {
      for (const auto& [id, count] : child->listeners_) node->listeners_[id] += count;
    }
  }
}

void EventHierarchy::Dispatch(Event& event) {
  auto it = handlers_.find(event.Id());
  if (it == handlers_.end() || it->second.empty()) return;
  Snapshot snapshot(it->second.size());
  for (const auto& [sequence, link] : it->second) snapshot.Push(link);
  // Nothing of this node is touched from here on: a handler may destroy it.
  for (std::size_t i = 0; i < snapshot.Size(); ++i) {
    const LinkPtr& link = snapshot.At(i);
    // Skip handlers disconnected by an earlier handler of this dispatch:
    // their objects may be gone.
    if (link->active) link->handler->Invoke(event);
  }
}

void EventHierarchy::DispatchUp(Event& event) {
  for (EventHierarchy* node = this; node;) {
    EventHierarchy* next = node->parent_;
    node->Dispatch(event);
    node = next;
  }
}

void EventHierarchy::DispatchDown(Event& event) {
  Dispatch(event);
  for (std::size_t i = 0; i < children_.size(); ++i) {
    EventHierarchy* child = children_[i];
    if (child->ListenerCount(event.Id()) != 0) child->DispatchDown(event);
  }
}

void EventHierarchy::AddChild(EventHierarchy* child) {
  if (!child) throw Exception("Tried to add a null child");
  for (const EventHierarchy* node = this; node; node = node->parent_) {
    if (node == child) throw Exception("Tried to add a node below itself");
  }
  if (child->parent_) child->parent_->RemoveChild(child);
  children_.push_back(child);
  child->parent_ = this;
  if (!child->listeners_.empty()) Recount();
}

void EventHierarchy::RemoveChild(EventHierarchy* child) {
  if (!child || child->parent_ != this) throw Exception("Tried to remove a child when they weren't really a child");
  if (auto it = std::find(children_.begin(), children_.end(), child); it != children_.end()) children_.erase(it);
  child->parent_ = nullptr;
  if (!child->listeners_.empty()) Recount();
}

std::uint64_t EventHierarchy::ListenerCount(EventId id) const {
  auto it = listeners_.find(id);
  return it == listeners_.end() ? 0 : it->second;
}

std::size_t EventHierarchy::HandlerCount(EventId id) const {
  auto it = handlers_.find(id);
  return it == handlers_.end() ? 0 : it->second.size();
}

std::size_t EventHierarchy::SnapshotPoolSize() {
  SnapshotPool& pool = ThePool();
  std::shared_lock lock(pool.lock);
  return pool.spares.size();
}
