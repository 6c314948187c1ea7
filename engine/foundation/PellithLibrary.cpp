#include "foundation/PellithLibrary.h"
#include <algorithm>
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

OwnedValue Made(const PellithFunctions& f, Pellith::Value* v) {
  if (!v) throw Exception("Pellith could not make a value");
  return OwnedValue(v, ValueDeleter{&f});
}

// Library values of ours. An object's members go to the library in its key
// order, so each lands at the end of its table; the members of the objects
// being written share one stack.
class ToLibraryWalk {
 public:
  explicit ToLibraryWalk(const PellithFunctions& f) : f_(f) {}

  OwnedValue Table(const Object& object, std::uint32_t depth) {
    if (depth > maxDepth) ThrowTooDeep();
    OwnedValue nv = Made(f_, f_.CreateTable());
    Pellith::Table* table = f_.ValueTableMut(nv.get());
    const std::size_t base = members_.size();
    for (const auto& member : object) {
      Prefetch(member.second.Get());
      members_.push_back(&member);
    }
    const std::size_t end = members_.size();
    std::sort(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end(),
              [](const Member* a, const Member* b) { return a->first < b->first; });
    for (std::size_t i = base; i < end; ++i) {
      const Member& member = *members_[i];
      if (OwnedValue c = Convert(member.second, depth + 1)) {
        const Pellith::Slice k = SliceOf(member.first);
        f_.TableSet(table, &k, c.release());
      }
    }
    members_.resize(base);
    return nv;
  }

  OwnedValue Convert(const Value& value, std::uint32_t depth) {
    const ValueImpl* node = value.Get();
    switch (value.GetType()) {
      case Kind::Object:
        return Table(static_cast<const Object&>(*node), depth);
      case Kind::Array: {
        if (depth > maxDepth) ThrowTooDeep();
        const auto& elements = static_cast<const Array&>(*node).Items();
        for (const Value& element : elements) Prefetch(element.Get());
        OwnedValue nv = Made(f_, f_.CreateArray());
        Pellith::Array* array = f_.ValueArrayMut(nv.get());
        for (const Value& element : elements) f_.ArrayPush(array, Convert(element, depth + 1).release());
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

 private:
  using Member = Object::Members::value_type;

  const PellithFunctions& f_;
  std::vector<const Member*> members_;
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
  return ToLibraryWalk(PellithLibrary::Instance()).Convert(value, 1).release();
}

Object ObjectFromLibraryTable(const PellithFunctions& f, const Pellith::Table* table) {
  return FromLibraryWalk(f).Table(table, 1);
}

Pellith::Value* LibraryTableOf(const PellithFunctions& f, const Object& object) {
  return ToLibraryWalk(f).Table(object, 1).release();
}
