#include "foundation/PellithLibrary.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>
#include "foundation/Exception.h"
#include "win32/Loader.h"

using namespace Serialization;

namespace {
struct Binding {
  std::shared_mutex lock;
  bool loaded = false;
  PellithFunctions functions;
};

Binding& TheBinding() {
  static Binding binding;
  return binding;
}
// Made when the library loads, so first uses on several threads meet one lock.
[[maybe_unused]] Binding& bindingAtLoad = TheBinding();

[[noreturn]] void ThrowTooDeep() {
  throw Exception("Value nested deeper than " + std::to_string(maxDepth) + " levels");
}

std::string TextOf(Pellith::Slice slice) {
  return slice.data ? std::string(slice.data, static_cast<std::size_t>(slice.length)) : std::string();
}

Pellith::Slice SliceOf(const std::string& text) { return {text.data(), text.size()}; }

struct ValueDeleter {
  const PellithFunctions* f;
  void operator()(Pellith::Value* v) const { f->FreeValue(v); }
};
using OwnedValue = std::unique_ptr<Pellith::Value, ValueDeleter>;

// Starts reading a node the walk reaches soon, so that reading the members
// of a table or array waits for memory once rather than once per member.
inline void Prefetch(const void* node) {
  if (node) __builtin_prefetch(node);
}

// A value's node, whose fields (up to 64 bytes) may reach into the next
// cache line.
inline void PrefetchNode(const ValueImpl* node) {
  if (node) {
    __builtin_prefetch(node);
    __builtin_prefetch(reinterpret_cast<const char*>(node) + 63);
  }
}

// Our values of library values. The keys of the tables being read share one
// stack, so a table costs no list of its own.
class FromLibraryWalk {
 public:
  explicit FromLibraryWalk(const PellithFunctions& f) : f_(f) {}

  Object Table(const Pellith::Table* table, std::uint32_t depth) {
    if (depth > maxDepth) ThrowTooDeep();
    Object object;
    if (!table) return object;
    const std::size_t base = keys_.size();
    const std::uint64_t n = f_.TableKeyCount(table);
    keys_.resize(base + n, Pellith::Slice{nullptr, 0});
    Pellith::KeyList list{keys_.data() + base, n};
    f_.TableKeys(table, &list);
    for (std::size_t i = base; i < base + n; ++i) {
      const Pellith::Slice key = keys_[i];
      object.Set(TextOf(key), Convert(f_.TableGet(table, &key), depth + 1));
    }
    keys_.resize(base);
    return object;
  }

  Value Convert(const Pellith::Value* v, std::uint32_t depth) {
    if (!v) return Value();
    switch (f_.ValueType(v)) {
      case Pellith::KindString:
        return Value::FromString(TextOf(f_.ValueString(v)));
      case Pellith::KindDatetime:
        return Value::FromString(TextOf(f_.ValueDatetime(v)));
      case Pellith::KindInteger:
        return Value::FromInt64(f_.ValueInteger(v));
      case Pellith::KindFloat:
        return Value::FromDouble(f_.ValueFloat(v));
      case Pellith::KindBoolean:
        return Value::FromBool(f_.ValueBoolean(v));
      case Pellith::KindArray: {
        if (depth > maxDepth) ThrowTooDeep();
        const Pellith::Array* a = f_.ValueArray(v);
        Value result = Value::NewArray();
        Array& array = result.AsArray();
        const std::uint64_t n = a ? f_.ArrayCount(a) : 0;
        array.Items().reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) array.Push(Convert(f_.ArrayGet(a, i), depth + 1));
        return result;
      }
      case Pellith::KindTable:
        return Value::FromObject(Table(f_.ValueTable(v), depth));
      default:
        return Value();
    }
  }

 private:
  const PellithFunctions& f_;
  std::vector<Pellith::Slice> keys_;
};

// Bytewise order, as std::string compares, eight bytes at a time.
bool KeyBefore(const std::string& a, const std::string& b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

OwnedValue Made(const PellithFunctions& f, Pellith::Value* v) {
  if (!v) throw Exception("Pellith could not make a value");
  return OwnedValue(v, ValueDeleter{&f});
}

// Library values of ours. An object's members go to the library in its key
// order, so each lands at the end of its table.
//
// The members of an object are a chain of nodes, each found by reading the
// one before it. So that these reads do not wait for memory one after the
// other, the members of the objects among a table's members or a run of an
// array's elements, and of the objects below those, level by level, are
// listed before any of them is converted, one step along each chain in
// turn. The lists share one stack.
class ToLibraryWalk {
 public:
  explicit ToLibraryWalk(const PellithFunctions& f) : f_(f) {}

  OwnedValue Root(const Object& object) {
    pending_.push_back(&object);
    return Table(1, Gather());
  }

  OwnedValue Root(const Value& value) {
    if (value.GetType() == Kind::Object) return Root(static_cast<const Object&>(*value.Get()));
    return Convert(value.Get(), value.GetType(), 1, 0);
  }

 private:
  using Member = Object::Members::value_type;
  static constexpr std::size_t kNotListed = SIZE_MAX;
  // Members listed ahead of their conversion, at most: what the listing
  // read should still be in the cache when they are converted.
  static constexpr std::size_t kAhead = 4096;
  // Elements of an array listed and converted together.
  static constexpr std::size_t kRun = 16;

  // The members of one object on the stack, sorted by key once the lists
  // of the objects among them follow from children on.
  struct Listed {
    std::size_t start, count, children;
  };

  struct Cursor {
    Object::const_iterator at;
    std::size_t next, left;
  };

  // Lists the members of the objects in pending_, in that order, and of the
  // objects below them while within kAhead; empties pending_. Returns the
  // index of the first object's list.
  std::size_t Gather() {
    const std::size_t first = listed_.size(), base = members_.size();
    for (std::size_t level = first; !pending_.empty();) {
      List();
      const std::size_t next = listed_.size();
      std::size_t queued = 0;  // members of the objects queued for the next level
      for (std::size_t l = level; l < next && members_.size() - base + queued < kAhead; ++l) queued += Expand(l);
      level = next;
    }
    return first;
  }

  // Lists the members of the objects in pending_, walking their chains side
  // by side.
  void List() {
    std::size_t top = members_.size();
    cursors_.clear();
    for (const Object* object : pending_) {
      const std::size_t n = object->Size();
      listed_.push_back({top, n, kNotListed});
      if (n) cursors_.push_back({object->begin(), top, n});
      top += n;
    }
    pending_.clear();
    members_.resize(top);
    for (std::size_t live = cursors_.size(); live;) {
      for (std::size_t i = 0; i < live;) {
        Cursor& c = cursors_[i];
        const Member& member = *c.at;
        PrefetchNode(member.second.Get());
        members_[c.next++] = &member;
        ++c.at;
        if (--c.left) {
          ++i;
        } else {
          c = cursors_[--live];
        }
      }
    }
  }

  // Sorts a list and queues the objects among its members, whose lists will
  // follow the lists already made and queued. Returns their member count.
  std::size_t Expand(std::size_t index) {
    const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(listed_[index].start);
    const auto end = begin + static_cast<std::ptrdiff_t>(listed_[index].count);
    std::sort(begin, end, [](const Member* a, const Member* b) { return KeyBefore(a->first, b->first); });
    listed_[index].children = listed_.size() + pending_.size();
    std::size_t queued = 0;
    for (auto it = begin; it != end; ++it) {
      const std::uint32_t kind = (*it)->second.GetType();
      if (kind == Kind::Object) {
        const auto* object = static_cast<const Object*>((*it)->second.Get());
        pending_.push_back(object);
        queued += object->Size();
      } else if (kind == Kind::Array) {
        Prefetch(static_cast<const Array*>((*it)->second.Get())->Items().data());
      }
    }
    return queued;
  }

  // Starts reading the first elements of the arrays among a list's members,
  // which Expand started reading the element lists of.
  void PrefetchElements(const Listed& list) {
    for (std::size_t i = list.start, n = i + list.count; i < n; ++i) {
      const Value& value = members_[i]->second;
      if (value.GetType() != Kind::Array) continue;
      const auto& elements = static_cast<const Array*>(value.Get())->Items();
      for (std::size_t e = 0, m = std::min<std::size_t>(elements.size(), 8); e < m; ++e) PrefetchNode(elements[e].Get());
    }
  }

  // The object whose members are listed at list.
  OwnedValue Table(std::uint32_t depth, std::size_t list) {
    if (depth > maxDepth) ThrowTooDeep();
    OwnedValue nv = Made(f_, f_.CreateTable());
    Pellith::Table* table = f_.ValueTableMut(nv.get());
    const std::size_t members = members_.size(), lists = listed_.size();
    if (listed_[list].children == kNotListed) {
      Expand(list);
      listed_[list].children = Gather();
    }
    PrefetchElements(listed_[list]);
    std::size_t child = listed_[list].children;
    for (std::size_t i = listed_[list].start, n = i + listed_[list].count; i < n; ++i) {
      const Member& member = *members_[i];
      const std::uint32_t kind = member.second.GetType();
      if (OwnedValue c = Convert(member.second.Get(), kind, depth + 1, kind == Kind::Object ? child++ : 0)) {
        const Pellith::Slice k = SliceOf(member.first);
        f_.TableSet(table, &k, c.release());
      }
    }
    members_.resize(members);
    listed_.resize(lists);
    return nv;
  }

  // list: where an object's members are listed.
  OwnedValue Convert(const ValueImpl* node, std::uint32_t kind, std::uint32_t depth, std::size_t list) {
    switch (kind) {
      case Kind::Object:
        return Table(depth, list);
      case Kind::Array: {
        if (depth > maxDepth) ThrowTooDeep();
        const auto& elements = static_cast<const Array&>(*node).Items();
        const std::size_t n = elements.size();
        for (std::size_t i = 0; i < std::min(n, kRun); ++i) PrefetchNode(elements[i].Get());
        OwnedValue nv = Made(f_, f_.CreateArray());
        Pellith::Array* array = f_.ValueArrayMut(nv.get());
        // A run of elements at a time, so that what listing a run read is
        // still in the cache when the run is converted; the next run's
        // nodes are read meanwhile.
        for (std::size_t begin = 0; begin < n; begin += kRun) {
          const std::size_t end = std::min(begin + kRun, n);
          for (std::size_t i = end; i < std::min(end + kRun, n); ++i) PrefetchNode(elements[i].Get());
          const std::size_t members = members_.size(), lists = listed_.size();
          for (std::size_t i = begin; i < end; ++i) {
            if (elements[i].GetType() == Kind::Object) pending_.push_back(static_cast<const Object*>(elements[i].Get()));
          }
          std::size_t child = Gather();
          for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t type = elements[i].GetType();
            f_.ArrayPush(array,
                         Convert(elements[i].Get(), type, depth + 1, type == Kind::Object ? child++ : 0).release());
          }
          members_.resize(members);
          listed_.resize(lists);
        }
        return nv;
      }
      case Kind::String: {
        const Pellith::Slice text = SliceOf(static_cast<const String&>(*node).Get());
        return Made(f_, f_.CreateString(&text));
      }
      case Kind::Number: {
        const auto& number = static_cast<const Number&>(*node);
        return Made(f_, number.isFloating ? f_.CreateFloat(number.AsDouble()) : f_.CreateInteger(number.AsInt64()));
      }
      case Kind::Bool:
        return Made(f_, f_.CreateBoolean(static_cast<const Bool&>(*node).Get()));
      default:
        return OwnedValue(nullptr, ValueDeleter{&f_});
    }
  }

  const PellithFunctions& f_;
  std::vector<const Member*> members_;
  std::vector<Listed> listed_;
  std::vector<const Object*> pending_;
  std::vector<Cursor> cursors_;
};
}  // namespace

PellithFunctions PellithLibrary::Load(const char* library) {
  HMODULE module = LoadLibraryA(library);
  if (!module) throw HRESULTException(LastErrorResult());
  PellithFunctions f;
#define PELLITH_BIND(name)                                                     \
  f.name = reinterpret_cast<decltype(&::name)>(GetProcAddress(module, #name)); \
  if (!f.name) throw HRESULTException(LastErrorResult());
  PELLITH_EXPORTS(PELLITH_BIND)
#undef PELLITH_BIND
  return f;
}

const PellithFunctions& PellithLibrary::Instance() {
  Binding& binding = TheBinding();
  {
    std::shared_lock shared(binding.lock);
    if (binding.loaded) return binding.functions;
  }
  std::unique_lock exclusive(binding.lock);
  if (!binding.loaded) {
    binding.functions = Load(libraryName);
    binding.loaded = true;
  }
  return binding.functions;
}

Value ValueFromLibraryValue(const Pellith::Value* value) {
  return FromLibraryWalk(PellithLibrary::Instance()).Convert(value, 1);
}

Pellith::Value* ValueToLibraryValue(const Value& value) {
  return ToLibraryWalk(PellithLibrary::Instance()).Root(value).release();
}

Object ObjectFromLibraryTable(const PellithFunctions& f, const Pellith::Table* table) {
  return FromLibraryWalk(f).Table(table, 1);
}

Pellith::Value* LibraryTableOf(const PellithFunctions& f, const Object& object) {
  return ToLibraryWalk(f).Root(object).release();
}
