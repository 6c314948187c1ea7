/*
 * Pins down how values behave as handles on shared nodes, and how ValueQuery walks through them.
 * Copying a Value shares its node, so an edit through one handle shows in the others, while Clone
 * and FromImpl make separate nodes. Asking for the wrong kind throws and names both kinds, whereas
 * the Try forms and queries report failure through a result or the ok flag. The number tests fix
 * the result of conversions that plain C++ casts would leave undefined. Clone must also refuse
 * cycles and trees deeper than maxDepth.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include "foundation/Exception.h"
#include "foundation/Value.h"
#include "foundation/ValueQuery.h"

#include "TestVector.h"
#include "EngineTestSupport.h"

using namespace Serialization;

namespace {

TEST(Values, WrongKindAccessNamesBothKinds) {
  const Value nil;
  EXPECT_EQ(nil.GetType(), Kind::Nil);
  EXPECT_EQ(MessageOf([&] { nil.AsObject(); }), "Tried to get serialized value as an Object when it is really `Nil`");
  const Value text = Value::FromString("x");
  EXPECT_EQ(MessageOf([&] { text.AsNumber(); }),
            "Tried to get serialized value as a Number when it is really `String`");
  EXPECT_EQ(MessageOf([&] { Value::NewObject().AsArray(); }),
            "Tried to get serialized value as an Array when it is really `Object`");
  EXPECT_EQ(MessageOf([&] { Value::FromBool(true).AsString(); }),
            "Tried to get serialized value as a String when it is really `Bool`");
  EXPECT_EQ(MessageOf([&] { Value::NewArray().AsBool(); }),
            "Tried to get serialized value as a Bool when it is really `Array`");

  // Starts as a non-null dummy that is never dereferenced, so the null seen afterwards proves that
  // a failed TryAsString clears the pointer.
  String* s = reinterpret_cast<String*>(1);
  EXPECT_FALSE(Value::FromInt64(1).TryAsString(&s));
  EXPECT_EQ(s, nullptr);
  Number* n = nullptr;
  EXPECT_TRUE(Value::FromInt64(1).TryAsNumber(&n));
  EXPECT_NE(n, nullptr);

  // Kinds are numbered from 0 in this order, and a number past the last one gets an empty name.
  const char* names[] = {"Nil", "Object", "Array", "String", "Number", "Bool", ""};
  for (std::uint32_t k = 0; k < 7; ++k) EXPECT_EQ(KindName(k), names[k]);
}

// However a node was made, a value gives the node's own GetType.
TEST(Values, EveryNodeGivesItsKind) {
  Object members;
  members.Set("a", Value::FromInt64(1));
  const Array array;
  const float floats[] = {1.0f};
  const struct {
    Value value;
    std::uint32_t kind;
  } cases[] = {
      {Value::NewObject(), Kind::Object},
      {Value::FromObject(std::move(members)), Kind::Object},
      {Value(std::make_shared<Object>(Value::NewObject().AsObject())), Kind::Object},
      {Value::NewArray(), Kind::Array},
      {Value::FromFloats(floats, 1), Kind::Array},
      {Value(std::make_shared<Array>(array)), Kind::Array},
      {Value::FromString("x"), Kind::String},
      {Value(std::make_shared<String>()), Kind::String},
      {Value::FromInt64(1), Kind::Number},
      {Value::FromDouble(1), Kind::Number},
      {Value(std::make_shared<Number>(Number(2.0))), Kind::Number},
      {Value::FromBool(false), Kind::Bool},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.GetType(), c.kind);
    EXPECT_EQ(c.value.Clone().GetType(), c.kind);
    // FromImpl builds a value from a bare node reference, while FromShared below needs a node that
    // a shared pointer already owns, as these are.
    EXPECT_EQ(Value::FromImpl(*c.value.Get()).GetType(), c.kind);
    EXPECT_EQ(Value::FromShared(*c.value.Get()).GetType(), c.kind);
  }
  EXPECT_EQ(Value::FromFloats(floats, 1).AsArray().At(0).GetType(), Kind::Number);

  // GetType is virtual, and its number passes through the value unchanged, even one outside the
  // known kinds.
  struct Other final : ValueImpl {  // a kind of node the engine does not define
    std::uint32_t GetType() const override { return 7; }
    Value Clone() const override { return Value(std::make_shared<Other>()); }
  };
  EXPECT_EQ(Value(std::make_shared<Other>()).GetType(), 7u);
}

TEST(Values, NumberConversionsAreDefinedForEveryDouble) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const struct {
    Value value;
    double asDouble;
    std::int64_t asInt64;
    // The low 32 bits of the 64-bit result: -3.9 is cut to -3, which reads as 2^32 - 3 =
    // 4294967293, and the smallest 64-bit integer ends in 32 zero bits, giving 0.
    std::uint32_t asUInt32;
  } cases[] = {
      {Value::FromInt64(2), 2.0, 2, 2},
      {Value::FromDouble(2.0), 2.0, 2, 2},
      {Value::FromInt64(4294967297), 4294967297.0, 4294967297, 1},
      {Value::FromDouble(3.9), 3.9, 3, 3},
      {Value::FromDouble(-3.9), -3.9, -3, 4294967293u},
      {Value::FromDouble(-1.5), -1.5, -1, 4294967295u},
      {Value::FromInt64(max), 9223372036854775807.0, max, 0xFFFFFFFFu},
      {Value::FromDouble(9223372036854775808.0), 9223372036854775808.0, max, 0xFFFFFFFFu},
      {Value::FromDouble(-9223372036854775808.0), -9223372036854775808.0, min, 0},
      {Value::FromDouble(1e300), 1e300, max, 0xFFFFFFFFu},
      {Value::FromDouble(-1e300), -1e300, min, 0},
      {Value::FromDouble(inf), inf, max, 0xFFFFFFFFu},
      {Value::FromDouble(-inf), -inf, min, 0},
  };
  for (const auto& c : cases) {
    const Number& n = c.value.AsNumber();
    EXPECT_EQ(n.AsDouble(), c.asDouble);
    // Fractions are cut towards zero, and doubles outside the range stop at its nearest end. 2^63
    // is one more than the largest integer, so it gives max; a plain cast would be undefined
    // there.
    EXPECT_EQ(n.AsInt64(), c.asInt64) << c.asDouble;
    EXPECT_EQ(n.AsUInt32(), c.asUInt32) << c.asDouble;
  }
  const Number nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(nan.AsDouble()));
  // NaN has no nearest end to stop at, so it is given the fixed result 0.
  EXPECT_EQ(nan.AsInt64(), 0);
  EXPECT_EQ(nan.AsUInt32(), 0u);
  EXPECT_FALSE(Value::FromInt64(2).AsNumber().isFloating);
  EXPECT_TRUE(Value::FromDouble(2).AsNumber().isFloating);
}

TEST(Values, ObjectsAndArraysShareTheirMembers) {
  Value root = Value::NewObject();
  Object& object = root.AsObject();
  Value shared = Value::FromString("one");
  object.Set("a", shared);
  object.Set("b", shared);
  // Setting an existing key replaces its value, so the size stays at 2.
  object.Set("a", shared);
  EXPECT_EQ(object.Size(), 2u);
  // Looking up a missing key this way inserts a Nil member, so it changes the object. TryGet below
  // is the lookup that adds nothing.
  EXPECT_EQ(object.GetOrAdd("missing").GetType(), Kind::Nil);
  EXPECT_TRUE(object.Contains("missing"));
  const Value* found = nullptr;
  EXPECT_TRUE(std::as_const(object).TryGet("a", &found));
  // The same node, not an equal copy: Set stored another handle on it.
  EXPECT_EQ(found->Get(), shared.Get());
  EXPECT_FALSE(std::as_const(object).TryGet("zzz", &found));
  // "a", "b" and this handle share one node, so the edit is visible under "b" as well.
  shared.AsString().Get() = "changed";
  EXPECT_EQ(object.GetOrAdd("b").AsString().Get(), "changed");

  Value list = Value::NewArray();
  list.AsArray().Push(Value::FromBool(true));
  // Nil is a real element in an array and counts towards its size.
  list.AsArray().Push(Value());
  EXPECT_EQ(list.AsArray().Size(), 2u);
  EXPECT_TRUE(list.AsArray().At(0).AsBool().Get());
  EXPECT_TRUE(list.AsArray().At(1).IsNil());

  const float floats[] = {1.5f, -2.0f};
  Value fromFloats = Value::FromFloats(floats, 2);
  EXPECT_EQ(fromFloats.AsArray().At(1).AsNumber().AsDouble(), -2.0);
  EXPECT_TRUE(fromFloats.AsArray().At(0).AsNumber().isFloating);
  const Vector v{1, 2, 3, 4};
  const Value fromVector = Value::FromVector(v);
  ASSERT_EQ(fromVector.AsArray().Size(), 4u);
  EXPECT_EQ(fromVector.AsArray().At(3).AsNumber().AsDouble(), 4.0);

  // Finds the existing owner of the node, so the new value shares it with root.
  EXPECT_EQ(Value::FromShared(object).Get(), root.Get());
  // A String on the stack has no shared owner to join, so FromShared throws instead of taking
  // ownership of a local.
  String loose("not shared");
  EXPECT_THROW(Value::FromShared(loose), std::bad_weak_ptr);
}

TEST(Values, CloneCopiesDeeplyAndStopsAtCyclesAndDepth) {
  Value root = Value::NewObject();
  const Value shared = Value::FromInt64(7);
  root.AsObject().Set("a", shared);
  root.AsObject().Set("b", shared);
  root.AsObject().Set("nil", Value());
  const Value copy = root.Clone();
  const Value& a = copy.AsObject().GetOrAdd("a");
  const Value& b = copy.AsObject().GetOrAdd("b");
  // Sharing is not kept: the one node under "a" and "b" becomes two separate copies.
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_NE(a.Get(), shared.Get());
  // The copy keeps the integer form as well as the number.
  EXPECT_FALSE(a.AsNumber().isFloating);
  EXPECT_EQ(a.AsNumber().AsInt64(), 7);
  EXPECT_TRUE(copy.AsObject().Contains("nil"));
  EXPECT_TRUE(Value().Clone().IsNil());
  // Copies the node it is given, in contrast to FromShared.
  EXPECT_NE(Value::FromImpl(root.AsObject()).Get(), root.Get());

  Value deep = Value::NewArray();
  // A second handle on the innermost array; pushing through it lengthens the chain that deep owns.
  Value cursor = deep;
  // Counts from 1 because the outermost array is already one level, so the chain ends up exactly
  // maxDepth arrays long.
  for (std::uint32_t i = 1; i < maxDepth; ++i) {
    Value next = Value::NewArray();
    cursor.AsArray().Push(next);
    cursor = next;
  }
  EXPECT_NO_THROW(deep.Clone());
  // One level more than allowed, which makes the same Clone call throw.
  cursor.AsArray().Push(Value::NewArray());
  EXPECT_THROW(deep.Clone(), Exception);

  Value cycle = Value::NewObject();
  cycle.AsObject().Set("self", cycle);
  EXPECT_THROW(cycle.Clone(), Exception);
  cycle.AsObject().Set("self", Value());  // breaks the ownership cycle
}

TEST(Queries, ChainThroughMembersWithDefaults) {
  Value root = Value::NewObject();
  Value inner = Value::NewObject();
  root.AsObject().Set("Game", inner);
  inner.AsObject().Set("Name", Value::FromString("Arena"));
  inner.AsObject().Set("Debug", Value::FromBool(false));
  inner.AsObject().Set("Count", Value::FromInt64(3));

  // Child moves the query itself and returns it for chaining, so each new path from the root
  // starts with a new ValueQuery.
  ValueQuery name(root);
  EXPECT_EQ(name.Child("Game").Child("Name").GetStringOr("none").Get(), "Arena");
  EXPECT_TRUE(name.ok);
  // A stored false must win over the default of true; only a missing or wrong-kind value brings in
  // the default.
  EXPECT_FALSE(ValueQuery(root).Child("Game").Child("Debug").GetBool(true).Get());
  const Number count = ValueQuery(root).Child("Game").Child("Count").GetNumber(1.5);
  // The stored integer keeps its form even though the default passed in is floating.
  EXPECT_FALSE(count.isFloating);
  EXPECT_EQ(count.AsInt64(), 3);

  ValueQuery missing(Value::NewObject());
  EXPECT_TRUE(missing.Child("A").GetBool(true).Get());
  EXPECT_FALSE(missing.ok);
  // After the first failed step the query stays where it is: further Child calls leave current
  // alone and ok stays false.
  const Value before = missing.current;
  missing.Child("B");
  EXPECT_EQ(missing.current.Get(), before.Get());
  Value untouched = Value::FromString("kept");
  // Get on a failed query leaves the caller's value as it was, so it can be preset with a default.
  missing.Get(&untouched);
  EXPECT_EQ(untouched.AsString().Get(), "kept");

  // The type of the default picks the form of the result: -5 gives an integer number, 2.5 a
  // floating one.
  const Number intDefault = ValueQuery(Value()).GetNumber(-5);
  EXPECT_FALSE(intDefault.isFloating);
  EXPECT_EQ(intDefault.AsInt64(), -5);
  EXPECT_TRUE(ValueQuery(Value()).GetNumber(2.5).isFloating);

  // Counts the calls to show that the fallback runs only when it is needed.
  int calls = 0;
  const auto fallback = [&] {
    ++calls;
    return std::string("default");
  };
  EXPECT_EQ(ValueQuery(Value::FromString("given")).GetString(fallback).Get(), "given");
  EXPECT_EQ(calls, 0);
  // A number is not converted to text; the wrong kind uses the fallback just as a missing value
  // does.
  EXPECT_EQ(ValueQuery(Value::FromInt64(1)).GetString(fallback).Get(), "default");
  EXPECT_EQ(calls, 1);
  // An empty std::function is still called when the default is needed, and throws the standard
  // error for that.
  EXPECT_THROW(ValueQuery(Value()).GetString(std::function<std::string()>()), std::bad_function_call);

  Object* object = reinterpret_cast<Object*>(1);
  ValueQuery wrong(Value::FromString("x"));
  // A failed AsObject overwrites the pointer with null and clears ok, so a stale pointer cannot be
  // used by mistake.
  wrong.AsObject(&object);
  EXPECT_EQ(object, nullptr);
  EXPECT_FALSE(wrong.ok);
  String* text = nullptr;
  ValueQuery right(Value::FromString("x"));
  right.AsString(&text);
  EXPECT_TRUE(right.ok);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Get(), "x");
}

TEST(Queries, GetFloatsChecksLengthAndElements) {
  const auto array = [](std::initializer_list<Value> items) {
    Value v = Value::NewArray();
    for (const Value& item : items) v.AsArray().Push(item);
    return v;
  };
  const Value three = array({Value::FromDouble(1), Value::FromDouble(2), Value::FromDouble(3)});
  const Value stringThird =
      array({Value::FromDouble(1), Value::FromInt64(2), Value::FromString("x"), Value::FromDouble(4)});
  const struct {
    Value value;
    // The exact length the array must have, or 0 to accept its own length. An empty array fails
    // even with 0.
    std::uint32_t n;
    bool ok;
    // How many floats are stored before the read stops. A wrong length writes nothing, but a bad
    // element keeps what came before it: 1, 2, "x", 4 stores two.
    int written;
  } cases[] = {
      {three, 4, false, 0},
      {three, 3, true, 3},
      {three, 0, true, 3},
      {stringThird, 4, false, 2},
      {Value::NewArray(), 0, false, 0},
      {Value::FromDouble(1), 1, false, 0},
  };
  for (const auto& c : cases) {
    // None of the inputs is -1, so a slot still holding it was not written. The extra slots also
    // reveal writes past the end.
    float out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ValueQuery q(c.value);
    q.GetFloats(c.n, out);
    EXPECT_EQ(q.ok, c.ok) << c.n;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i] != -1.0f, i < c.written) << i;
  }
  ValueQuery notOk(three);
  // A query that has already failed must not read, even though this array would fit.
  notOk.ok = false;
  float out[4] = {};
  notOk.GetFloats(3, out);
  EXPECT_EQ(out[0], 0.0f);
}

}  // namespace
