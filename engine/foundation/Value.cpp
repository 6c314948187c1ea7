/*
 * Builds, reads and copies the reference-counted nodes behind Value. Factories wrap a new node,
 * the accessors compare the kind code before casting, and every Clone ends in CloneNode, which
 * recurses through CloneValue with a depth count. Copying a Value shares its node, so a change
 * made through one is seen through the others. Accessors return references or pointers that do not
 * own the node, so some Value must keep it alive.
 */
#include "foundation/Value.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "foundation/Exception.h"

namespace Serialization {

namespace {
[[noreturn]] void ThrowTooDeep() {
  throw Exception("Value nested deeper than " + std::to_string(maxDepth) + " levels (or containing itself)");
}

Value CloneNode(const ValueImpl& node, std::uint32_t depth);

Value CloneValue(const Value& value, std::uint32_t depth) {
  return value.IsNil() ? Value() : CloneNode(*value.Get(), depth);
}

// depth counts containers from 1 at the root: 256 nested arrays copy, a 257th throws, and a scalar
// inside the 256th is still accepted. A cycle ends in the same exception. A node reached by two
// paths is copied twice, so sharing inside the tree is not kept.
Value CloneNode(const ValueImpl& node, std::uint32_t depth) {
  switch (node.GetType()) {
    case Kind::Object: {
      if (depth > maxDepth) ThrowTooDeep();
      auto copy = std::make_shared<Object>();
      for (const auto& [key, member] : static_cast<const Object&>(node)) copy->Set(key, CloneValue(member, depth + 1));
      return Value(std::move(copy));
    }
    case Kind::Array: {
      if (depth > maxDepth) ThrowTooDeep();
      const auto& source = static_cast<const Array&>(node);
      auto copy = std::make_shared<Array>();
      copy->Items().reserve(source.Items().size());
      for (const Value& element : source) copy->Push(CloneValue(element, depth + 1));
      return Value(std::move(copy));
    }
    case Kind::String:
      return Value(std::make_shared<String>(static_cast<const String&>(node).Get()));
    case Kind::Number:
      // The copy constructor keeps the integer or floating form. The new node gets its own owner,
      // as enable_shared_from_this does not copy the old one.
      return Value(std::make_shared<Number>(static_cast<const Number&>(node)));
    case Kind::Bool:
      return Value(std::make_shared<Bool>(static_cast<const Bool&>(node).Get()));
    default:
      return Value();
  }
}

// A nil value has kind Nil, which none of the callers asks for, so Get is not null at the cast.
// The cast itself is unchecked: Node and kind must belong together.
template <typename Node>
Node& Expect(const Value& value, std::uint32_t kind, const char* asked) {
  if (value.GetType() != kind) {
    throw Exception(std::string("Tried to get serialized value as ") + asked + " when it is really `" +
                    KindName(value.GetType()) + "`");
  }
  return static_cast<Node&>(*value.Get());
}

// Writes null to *out on a mismatch; a null `out` makes it a pure kind test.
template <typename Node>
bool TryAs(const Value& value, std::uint32_t kind, Node** out) noexcept {
  const bool match = value.GetType() == kind;
  if (out) *out = match ? static_cast<Node*>(value.Get()) : nullptr;
  return match;
}
}  // namespace

std::string KindName(std::uint32_t kind) {
  switch (kind) {
    case Kind::Nil:
      return "Nil";
    case Kind::Object:
      return "Object";
    case Kind::Array:
      return "Array";
    case Kind::String:
      return "String";
    case Kind::Number:
      return "Number";
    case Kind::Bool:
      return "Bool";
    default:
      return {};
  }
}

// NaN is tested first because it fails both comparisons below. The lower test is strict because
// -2^63 itself fits. 1e19 gives 9223372036854775807 and -2.7 gives -2.
std::int64_t SaturatingInt64(double value) noexcept {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; every double below it truncates into range.
  constexpr double limit = 9223372036854775808.0;
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The range tests come first because casting a double beyond float's range is undefined. 1e39
// becomes infinity; NaN fails both tests and stays NaN.
float NarrowToFloat(double value) noexcept {
  constexpr double largest = std::numeric_limits<float>::max();
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

Value Value::NewObject() { return Value(std::make_shared<Object>()); }
Value Value::NewArray() { return Value(std::make_shared<Array>()); }
Value Value::FromString(std::string text) { return Value(std::make_shared<String>(std::move(text))); }
Value Value::FromBool(bool value) { return Value(std::make_shared<Bool>(value)); }
Value Value::FromDouble(double value) { return Value(std::make_shared<Number>(value)); }
Value Value::FromInt64(std::int64_t value) { return Value(std::make_shared<Number>(value)); }

Value Value::FromFloats(const float* values, std::uint32_t n) {
  auto array = std::make_shared<Array>();
  array->Items().reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) array->Push(FromDouble(static_cast<double>(values[i])));
  return Value(std::move(array));
}

// Copying bytes needs only Vector's address, not its definition, but relies on the four floats
// filling its 16 bytes.
Value Value::FromVector(const Vector& vector) {
  float components[4];
  std::memcpy(components, &vector, sizeof components);
  return FromFloats(components, 4);
}

Value Value::FromImpl(const ValueImpl& node) { return node.Clone(); }

Value Value::FromShared(ValueImpl& node) { return Value(node.shared_from_this()); }

Value Value::FromObject(Object&& object) { return Value(std::make_shared<Object>(std::move(object))); }

Object& Value::AsObject() const { return Expect<Object>(*this, Kind::Object, "an Object"); }
Array& Value::AsArray() const { return Expect<Array>(*this, Kind::Array, "an Array"); }
String& Value::AsString() const { return Expect<String>(*this, Kind::String, "a String"); }
Number& Value::AsNumber() const { return Expect<Number>(*this, Kind::Number, "a Number"); }
Bool& Value::AsBool() const { return Expect<Bool>(*this, Kind::Bool, "a Bool"); }

bool Value::TryAsObject(Object** out) const noexcept { return TryAs(*this, Kind::Object, out); }
bool Value::TryAsArray(Array** out) const noexcept { return TryAs(*this, Kind::Array, out); }
bool Value::TryAsString(String** out) const noexcept { return TryAs(*this, Kind::String, out); }
bool Value::TryAsNumber(Number** out) const noexcept { return TryAs(*this, Kind::Number, out); }
bool Value::TryAsBool(Bool** out) const noexcept { return TryAs(*this, Kind::Bool, out); }

Value Value::Clone() const { return CloneValue(*this, 1); }

Value Object::Clone() const { return CloneNode(*this, 1); }
Value Array::Clone() const { return CloneNode(*this, 1); }
Value String::Clone() const { return CloneNode(*this, 1); }
Value Number::Clone() const { return CloneNode(*this, 1); }
Value Bool::Clone() const { return CloneNode(*this, 1); }

// A new key may rehash the map and invalidate iterators, including those a StructureState holds;
// pointers to member values stay good.
void Object::Set(std::string key, Value value) { members_.insert_or_assign(std::move(key), std::move(value)); }

Value& Object::GetOrAdd(const std::string& key) { return members_[key]; }

bool Object::Contains(const std::string& key) const { return members_.find(key) != members_.end(); }

// *out points into the map and is left alone when the key is absent, unlike in the TryAs
// accessors.
bool Object::TryGet(const std::string& key, const Value** out) const {
  const auto it = members_.find(key);
  if (it == members_.end()) return false;
  if (out) *out = &it->second;
  return true;
}

bool Object::TryGet(const std::string& key, Value** out) {
  const auto it = members_.find(key);
  if (it == members_.end()) return false;
  if (out) *out = &it->second;
  return true;
}

// Integers beyond 2^53 may round: 9007199254740993 gives 9007199254740992.
double Number::AsDouble() const noexcept { return isFloating ? floating_ : static_cast<double>(integer_); }

std::int64_t Number::AsInt64() const noexcept { return isFloating ? SaturatingInt64(floating_) : integer_; }

// -1 gives 4294967295 and 4294967297 gives 1.
std::uint32_t Number::AsUInt32() const noexcept { return static_cast<std::uint32_t>(AsInt64()); }

}  // namespace Serialization
