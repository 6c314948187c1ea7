#include "foundation/PellithLibrary.h"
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

Value FromLibrary(const PellithFunctions& f, const Pellith::Value* v, std::uint32_t depth);

Object ObjectFromTable(const PellithFunctions& f, const Pellith::Table* table, std::uint32_t depth) {
  if (depth > maxDepth) ThrowTooDeep();
  Object object;
  if (!table) return object;
  const std::uint64_t n = f.TableKeyCount(table);
  std::vector<Pellith::Slice> keys(n, Pellith::Slice{nullptr, 0});
  Pellith::KeyList list{keys.data(), n};
  f.TableKeys(table, &list);
  for (const Pellith::Slice& key : keys) {
    object.Set(TextOf(key), FromLibrary(f, f.TableGet(table, &key), depth + 1));
  }
  return object;
}

Value FromLibrary(const PellithFunctions& f, const Pellith::Value* v, std::uint32_t depth) {
  if (!v) return Value();
  switch (f.ValueType(v)) {
    case Pellith::KindString:
      return Value::FromString(TextOf(f.ValueString(v)));
    case Pellith::KindDatetime:
      return Value::FromString(TextOf(f.ValueDatetime(v)));
    case Pellith::KindInteger:
      return Value::FromInt64(f.ValueInteger(v));
    case Pellith::KindFloat:
      return Value::FromDouble(f.ValueFloat(v));
    case Pellith::KindBoolean:
      return Value::FromBool(f.ValueBoolean(v));
    case Pellith::KindArray: {
      if (depth > maxDepth) ThrowTooDeep();
      const Pellith::Array* a = f.ValueArray(v);
      Value result = Value::NewArray();
      Array& array = result.AsArray();
      const std::uint64_t n = a ? f.ArrayCount(a) : 0;
      for (std::uint64_t i = 0; i < n; ++i) array.Push(FromLibrary(f, f.ArrayGet(a, i), depth + 1));
      return result;
    }
    case Pellith::KindTable:
      return Value::FromObject(ObjectFromTable(f, f.ValueTable(v), depth));
    default:
      return Value();
  }
}

OwnedValue Made(const PellithFunctions& f, Pellith::Value* v) {
  if (!v) throw Exception("Pellith could not make a value");
  return OwnedValue(v, ValueDeleter{&f});
}

OwnedValue ToLibrary(const PellithFunctions& f, const Value& value, std::uint32_t depth);

OwnedValue TableOf(const PellithFunctions& f, const Object& object, std::uint32_t depth) {
  if (depth > maxDepth) ThrowTooDeep();
  OwnedValue nv = Made(f, f.CreateTable());
  Pellith::Table* table = f.ValueTableMut(nv.get());
  for (const auto& [key, member] : object) {
    if (OwnedValue c = ToLibrary(f, member, depth + 1)) {
      const Pellith::Slice k = SliceOf(key);
      f.TableSet(table, &k, c.release());
    }
  }
  return nv;
}

OwnedValue ToLibrary(const PellithFunctions& f, const Value& value, std::uint32_t depth) {
  switch (value.GetType()) {
    case Kind::Object:
      return TableOf(f, value.AsObject(), depth);
    case Kind::Array: {
      if (depth > maxDepth) ThrowTooDeep();
      OwnedValue nv = Made(f, f.CreateArray());
      Pellith::Array* array = f.ValueArrayMut(nv.get());
      for (const Value& element : value.AsArray()) f.ArrayPush(array, ToLibrary(f, element, depth + 1).release());
      return nv;
    }
    case Kind::String: {
      const Pellith::Slice text = SliceOf(value.AsString().Get());
      return Made(f, f.CreateString(&text));
    }
    case Kind::Number: {
      const Number& number = value.AsNumber();
      return Made(f, number.isFloating ? f.CreateFloat(number.AsDouble()) : f.CreateInteger(number.AsInt64()));
    }
    case Kind::Bool:
      return Made(f, f.CreateBoolean(value.AsBool().Get()));
    default:
      return OwnedValue(nullptr, ValueDeleter{&f});
  }
}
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

Value ValueFromLibraryValue(const Pellith::Value* value) { return FromLibrary(PellithLibrary::Instance(), value, 1); }

Pellith::Value* ValueToLibraryValue(const Value& value) {
  return ToLibrary(PellithLibrary::Instance(), value, 1).release();
}

Object ObjectFromLibraryTable(const PellithFunctions& f, const Pellith::Table* table) {
  return ObjectFromTable(f, table, 1);
}

Pellith::Value* LibraryTableOf(const PellithFunctions& f, const Object& object) {
  return TableOf(f, object, 1).release();
}
