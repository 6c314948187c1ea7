#pragma once
// The engine's tree value: nil, object, array, string, number or bool.
// Values share their nodes; a deep copy is an explicit Clone.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Vector;  // the engine's 16-byte vector of four floats

namespace Serialization {

struct Kind {
  static constexpr std::uint32_t Nil = 0;
  static constexpr std::uint32_t Object = 1;
  static constexpr std::uint32_t Array = 2;
  static constexpr std::uint32_t String = 3;
  static constexpr std::uint32_t Number = 4;
  static constexpr std::uint32_t Bool = 5;
};

// "Nil", "Object", "Array", "String", "Number", "Bool"; empty for other codes.
std::string KindName(std::uint32_t kind);

// The deepest nesting of objects and arrays that copies, conversions and the
// document readers accept; deeper (or cyclic) trees give an Exception
// instead of exhausting the stack.
constexpr std::uint32_t maxDepth = 256;

class Value;
class Object;
class Array;
class String;
class Number;
class Bool;

class ValueImpl : public std::enable_shared_from_this<ValueImpl> {
 public:
  virtual ~ValueImpl() = default;
  virtual std::uint32_t GetType() const = 0;
  virtual Value Clone() const = 0;

 protected:
  ValueImpl() = default;
  // For a node whose GetType always gives kind.
  explicit ValueImpl(std::uint32_t kind) noexcept : kind_(kind) {}
  ValueImpl(const ValueImpl&) = default;
  ValueImpl& operator=(const ValueImpl&) = default;

 private:
  friend class Value;
  static constexpr std::uint32_t kAsk = 0xFFFFFFFF;

  // GetType's answer, so that reading a tree makes no virtual call per node.
  std::uint32_t Type() const { return kind_ != kAsk ? kind_ : GetType(); }

  std::uint32_t kind_ = kAsk;
};

class Value {
 public:
  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  explicit Value(std::shared_ptr<ValueImpl> node) noexcept : node_(std::move(node)) {}

  static Value NewObject();
  static Value NewArray();
  static Value FromString(std::string text);
  static Value FromBool(bool value);
  static Value FromDouble(double value);
  static Value FromInt64(std::int64_t value);
  static Value FromFloats(const float* values, std::uint32_t n);
  static Value FromVector(const Vector& vector);
  // A deep copy of the node.
  static Value FromImpl(const ValueImpl& node);
  // Shares a node already held by a Value; throws std::bad_weak_ptr otherwise.
  static Value FromShared(ValueImpl& node);
  // Takes over the members of an object without copying them.
  static Value FromObject(Object&& object);

  std::uint32_t GetType() const noexcept { return node_ ? node_->Type() : Kind::Nil; }
  bool IsNil() const noexcept { return !node_; }

  // The node of that kind; any other kind throws Exception.
  Object& AsObject() const;
  Array& AsArray() const;
  String& AsString() const;
  Number& AsNumber() const;
  Bool& AsBool() const;

  bool TryAsObject(Object** out) const noexcept;
  bool TryAsArray(Array** out) const noexcept;
  bool TryAsString(String** out) const noexcept;
  bool TryAsNumber(Number** out) const noexcept;
  bool TryAsBool(Bool** out) const noexcept;

  Value Clone() const;

  ValueImpl* Get() const noexcept { return node_.get(); }
  const std::shared_ptr<ValueImpl>& Shared() const noexcept { return node_; }

 private:
  std::shared_ptr<ValueImpl> node_;
};

// Members in the hash map's own order, which carries no meaning.
class Object final : public ValueImpl {
 public:
  using Members = std::unordered_map<std::string, Value>;
  using iterator = Members::iterator;
  using const_iterator = Members::const_iterator;

  Object() noexcept : ValueImpl(Kind::Object) {}
  Object(const Object&) = default;
  Object(Object&&) = default;
  Object& operator=(const Object&) = default;
  Object& operator=(Object&&) = default;

  std::uint32_t GetType() const override { return Kind::Object; }
  Value Clone() const override;

  // Inserts or replaces; the value is shared, not copied.
  void Set(std::string key, Value value);
  // The member's value, inserted as nil first when absent.
  Value& GetOrAdd(const std::string& key);
  bool Contains(const std::string& key) const;
  bool TryGet(const std::string& key, const Value** out) const;
  bool TryGet(const std::string& key, Value** out);
  std::size_t Size() const noexcept { return members_.size(); }

  iterator begin() noexcept { return members_.begin(); }
  iterator end() noexcept { return members_.end(); }
  const_iterator begin() const noexcept { return members_.begin(); }
  const_iterator end() const noexcept { return members_.end(); }
  Members& Map() noexcept { return members_; }
  const Members& Map() const noexcept { return members_; }

 private:
  Members members_;
};

class Array final : public ValueImpl {
 public:
  using Elements = std::vector<Value>;
  using iterator = Elements::iterator;
  using const_iterator = Elements::const_iterator;

  Array() noexcept : ValueImpl(Kind::Array) {}
  std::uint32_t GetType() const override { return Kind::Array; }
  Value Clone() const override;

  std::uint64_t Size() const noexcept { return elements_.size(); }
  // Not checked: callers keep index below Size.
  Value& At(std::uint64_t index) { return elements_[index]; }
  const Value& At(std::uint64_t index) const { return elements_[index]; }
  // Appends, sharing the value.
  void Push(Value value) { elements_.push_back(std::move(value)); }

  iterator begin() noexcept { return elements_.begin(); }
  iterator end() noexcept { return elements_.end(); }
  const_iterator begin() const noexcept { return elements_.begin(); }
  const_iterator end() const noexcept { return elements_.end(); }
  Elements& Items() noexcept { return elements_; }
  const Elements& Items() const noexcept { return elements_; }

 private:
  Elements elements_;
};

// UTF-8 bytes; may hold zero bytes.
class String final : public ValueImpl {
 public:
  explicit String(std::string text = {}) : ValueImpl(Kind::String), text_(std::move(text)) {}
  std::uint32_t GetType() const override { return Kind::String; }
  Value Clone() const override;
  std::string& Get() noexcept { return text_; }
  const std::string& Get() const noexcept { return text_; }

 private:
  std::string text_;
};

// A double (floating form) or a signed 64-bit integer (integer form).
class Number final : public ValueImpl {
 public:
  explicit Number(double value) : ValueImpl(Kind::Number), isFloating(true), floating_(value) {}
  explicit Number(std::int64_t value) : ValueImpl(Kind::Number), isFloating(false), integer_(value) {}
  std::uint32_t GetType() const override { return Kind::Number; }
  Value Clone() const override;

  bool isFloating;

  double AsDouble() const noexcept;
  // The floating form truncated toward zero, saturated to the 64-bit range;
  // NaN gives 0.
  std::int64_t AsInt64() const noexcept;
  // The low 32 bits of AsInt64.
  std::uint32_t AsUInt32() const noexcept;

 private:
  union {
    double floating_;
    std::int64_t integer_;
  };
};

class Bool final : public ValueImpl {
 public:
  explicit Bool(bool value) : ValueImpl(Kind::Bool), value_(value) {}
  std::uint32_t GetType() const override { return Kind::Bool; }
  Value Clone() const override;
  bool Get() const noexcept { return value_; }

 private:
  bool value_;
};

// A double as a float; values beyond the float range become infinities.
float NarrowToFloat(double value) noexcept;

// A double truncated toward zero into the 64-bit range: out-of-range values
// and infinities saturate, NaN gives 0.
std::int64_t SaturatingInt64(double value) noexcept;

}  // namespace Serialization
