/*
 * Checks the TOML, JSON and BSON readers and writers, and the binding to the Pellith library. The
 * round-trip helpers write a Value tree and parse the result, so that comparing the two trees
 * covers both directions at once. Other tests feed malformed or very deep documents and compare
 * the message that MessageOf returns, and one parses from several threads.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "foundation/Documents.h"
#include "foundation/Exception.h"
#include "foundation/PellithLibrary.h"
#include "foundation/Value.h"
#include "EngineTestSupport.h"

using namespace Serialization;

namespace {

// Fixtures sit beside this file, wherever the tests run from.
std::string DataFile(const std::string& name) {
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the path is then simply
  // relative.
  const std::string self = __FILE__;
  return self.substr(0, self.find_last_of('/') + 1) + "data/" + name;
}

// A missing key gives a nil Value, so this cannot tell an absent member from a nil one; use
// Contains for that. as_const selects the lookup that yields a const pointer.
Value Member(const Value& v, const std::string& key) {
  const Value* found = nullptr;
  if (!std::as_const(v.AsObject()).TryGet(key, &found)) return Value();
  return *found;
}

Value TomlText(const std::string& text) {
  std::istringstream in(text);
  return Value::FromObject(ParseToml(in));
}

// Needs an object root: AsObject is called without asking for the kind first.
std::string WriteToml(const Value& v) {
  std::ostringstream out;
  ToToml(out, v.AsObject());
  return out.str();
}

// The writer allocates the buffer and the parser is given its exact length, so no terminating zero
// is relied on.
Value JsonRoundTrip(const Value& v) {
  std::unique_ptr<char[]> buffer;
  std::uint64_t length = 0;
  ToJson(&buffer, &length, v.AsObject());
  return Value::FromObject(ParseJson(buffer.get(), length));
}

Value BsonRoundTrip(const Value& v) {
  std::unique_ptr<char[]> buffer;
  std::uint64_t length = 0;
  ToBson(&buffer, &length, v.AsObject());
  return Value::FromObject(ParseBson(buffer.get(), length));
}

// One object with every kind and both number forms.
Value Sample() {
  // The numbers are chosen to expose a lost form. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so a detour through floating point would change it. 2.0 has a whole value and
  // must still come back as floating.
  Value root = Value::NewObject();
  Object& o = root.AsObject();
  o.Set("int", Value::FromInt64(-42));
  o.Set("big", Value::FromInt64(9007199254740993));
  o.Set("float", Value::FromDouble(2.0));
  o.Set("text", Value::FromString("caf\xC3\xA9"));
  o.Set("flag", Value::FromBool(true));
  o.Set("gone", Value());
  Value list = Value::NewArray();
  list.AsArray().Push(Value::FromInt64(1));
  list.AsArray().Push(Value::FromDouble(1.5));
  o.Set("list", list);
  Value inner = Value::NewObject();
  inner.AsObject().Set("deep", Value::FromString("yes"));
  o.Set("inner", inner);
  return root;
}

// Run on the tree read back from each format, so it lists what all three must keep: number form,
// exact integers, UTF-8 text, element order and nesting.
void ExpectSample(const Value& v) {
  EXPECT_FALSE(Member(v, "int").AsNumber().isFloating);
  EXPECT_EQ(Member(v, "int").AsNumber().AsInt64(), -42);
  EXPECT_FALSE(Member(v, "big").AsNumber().isFloating);
  EXPECT_EQ(Member(v, "big").AsNumber().AsInt64(), 9007199254740993);
  EXPECT_TRUE(Member(v, "float").AsNumber().isFloating);
  EXPECT_EQ(Member(v, "float").AsNumber().AsDouble(), 2.0);
  EXPECT_EQ(Member(v, "text").AsString().Get(), "caf\xC3\xA9");
  EXPECT_TRUE(Member(v, "flag").AsBool().Get());
  // The nil member must be absent after the trip, not present as null; Member could not show the
  // difference.
  EXPECT_FALSE(v.AsObject().Contains("gone"));
  const Array& list = Member(v, "list").AsArray();
  // Ends this function when the size is wrong, so the At calls below stay within the array.
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_FALSE(list.At(0).AsNumber().isFloating);
  EXPECT_TRUE(list.At(1).AsNumber().isFloating);
  EXPECT_EQ(Member(Member(v, "inner"), "deep").AsString().Get(), "yes");
}

TEST(Documents, RoundTripsKeepNumberForms) {
  // One tree goes through all three formats, so a difference between them shows as a failure of
  // one line.
  const Value sample = Sample();
  const std::string toml = WriteToml(sample);
  EXPECT_EQ(toml.find("gone"), std::string::npos);
  ExpectSample(TomlText(toml));
  ExpectSample(JsonRoundTrip(sample));
  ExpectSample(BsonRoundTrip(sample));
}

TEST(Documents, ReadsAConfigurationFileWithDatesAsText) {
  std::ifstream in(DataFile("Game.toml"));
  // Stops here if the fixture is missing, rather than reporting every member of an empty document.
  ASSERT_TRUE(in);
  const Value config = Value::FromObject(ParseToml(in));
  const Value game = Member(config, "Game");
  EXPECT_EQ(Member(game, "Name").AsString().Get(), "Arena");
  EXPECT_EQ(Member(game, "Released").AsString().Get(), "2015-09-08T16:02:00Z");
  EXPECT_EQ(Member(Member(game, "Config"), "Big").AsNumber().AsInt64(), 9007199254740993);
  EXPECT_EQ(Member(Member(Member(config, "Systems"), "Time"), "Entry").AsString().Get(), "SysTimeInit");

  // Written back, the date-time is a string.
  const std::string text = WriteToml(config);
  // A bare date-time would directly follow "= ", while a string has a quote in between. So the
  // first search must fail and the second, without the prefix, must succeed.
  EXPECT_EQ(text.find("= 2015-09-08T16:02:00Z"), std::string::npos) << text;
  EXPECT_NE(text.find("2015-09-08T16:02:00Z"), std::string::npos) << text;
  EXPECT_EQ(Member(Member(TomlText(text), "Game"), "Released").GetType(), Kind::String);

  // Lines ending in CR LF read the same.
  EXPECT_EQ(Member(TomlText("a = 1\r\nb = 'x'\r\n"), "b").AsString().Get(), "x");
}

TEST(Documents, NanAndInfinityFromTomlConvertToDefinedIntegers) {
  // C++ leaves converting NaN or an infinity to an integer undefined, so the number type has to
  // choose results: 0 for NaN, and the largest or smallest 64-bit value for the infinities.
  const Value v = TomlText("n = nan\np = inf\nm = -inf\n");
  EXPECT_TRUE(std::isnan(Member(v, "n").AsNumber().AsDouble()));
  EXPECT_EQ(Member(v, "n").AsNumber().AsInt64(), 0);
  EXPECT_EQ(Member(v, "p").AsNumber().AsInt64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Member(v, "m").AsNumber().AsInt64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Member(v, "m").AsNumber().AsUInt32(), 0u);
}

TEST(Documents, ParseErrorsCarryTheLibrarysMessage) {
  EXPECT_EQ(MessageOf([] { TomlText("a = 1\nb = \n"); }),
            "Error while parsing key-value pair: expected value, saw '\\n' (line 2, column 5)");
  const std::string json = "{\"a\": }";
  EXPECT_TRUE(MessageOf([&] { ParseJson(json.data(), json.size()); }).starts_with("[json.exception.parse_error.101]"));
  const std::string array = "[1]";
  EXPECT_EQ(MessageOf([&] { ParseJson(array.data(), array.size()); }), "JSON document root must be an object");
  // The length prefix announces 16 bytes but only seven exist. Just the failure is checked, not
  // its wording.
  const std::string bson("\x10\0\0\0\x10i\0", 7);
  EXPECT_NE(MessageOf([&] { ParseBson(bson.data(), bson.size()); }), "<no exception>");
  EXPECT_NE(MessageOf([] { ParseJson(nullptr, 0); }), "<no exception>");
}

TEST(Documents, DeepNestingIsAnErrorInEveryFormat) {
  // A parser that recursed once per bracket without a limit could exhaust the stack here, so the
  // limit has to act during parsing and not on the finished tree.
  const std::string json = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(MessageOf([&] { ParseJson(json.data(), json.size()); }), "document nested deeper than 256 levels");
  std::string toml = "[a";
  for (int i = 0; i < 100000; ++i) toml += ".a";
  EXPECT_EQ(MessageOf([&] { TomlText(toml + "]\n"); }), "document nested deeper than 256 levels");
  // The smallest BSON document: its length, 5, in four bytes and a closing zero. Each pass wraps
  // the document so far as member "a" of a new one, giving 2000 levels from the inside out.
  std::string bson("\x05\0\0\0\0", 5);
  for (int n = 0; n < 2000; ++n) {
    // The literal is split because "a" is also a hex digit and would otherwise be read as part of
    // the escape.
    std::string body = std::string(
                           "\x03"
                           "a",
                           2) +
                       '\0' + bson + '\0';
    // A BSON length counts its own four bytes. The first pass makes a body of 3 + 5 + 1 = 9 bytes,
    // so the size is 13.
    const std::uint32_t size = static_cast<std::uint32_t>(body.size() + 4);
    bson = std::string(reinterpret_cast<const char*>(&size), 4) + body;
  }
  EXPECT_EQ(MessageOf([&] { ParseBson(bson.data(), bson.size()); }), "document nested deeper than 256 levels");

  // Our own trees are held to the same depth on the way out.
  Value root = Value::NewObject();
  // Copying a Value shares the object behind it, so members set through cursor grow the tree under
  // root. The 300 passes go past the limit of 256.
  Value cursor = root;
  for (int i = 0; i < 300; ++i) {
    Value next = Value::NewObject();
    cursor.AsObject().Set("a", next);
    cursor = next;
  }
  EXPECT_THROW(BsonRoundTrip(root), Exception);
  EXPECT_THROW(WriteToml(root), Exception);
}

// Compares two trees by content, recursing through objects and arrays. A tree that contains itself
// would never finish, so it must not be given one.
bool Same(const Value& a, const Value& b) {
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case Kind::Object: {
      const Object& x = a.AsObject();
      // With equal sizes, finding each key of x in b is enough to show that both have the same
      // keys; member order does not matter.
      if (x.Size() != b.AsObject().Size()) return false;
      for (const auto& [key, member] : x) {
        const Value* other = nullptr;
        if (!std::as_const(b.AsObject()).TryGet(key, &other) || !Same(member, *other)) return false;
      }
      return true;
    }
    case Kind::Array: {
      const Array& x = a.AsArray();
      if (x.Size() != b.AsArray().Size()) return false;
      for (std::uint64_t i = 0; i < x.Size(); ++i) {
        if (!Same(x.At(i), b.AsArray().At(i))) return false;
      }
      return true;
    }
    case Kind::String:
      return a.AsString().Get() == b.AsString().Get();
    case Kind::Number:
      // The form is compared as well as the value, so integer 2 and floating 2.0 differ. Values
      // are compared as doubles, which is exact for the small numbers used in this file's wide
      // tree.
      return a.AsNumber().isFloating == b.AsNumber().isFloating && a.AsNumber().AsDouble() == b.AsNumber().AsDouble();
    case Kind::Bool:
      return a.AsBool().Get() == b.AsBool().Get();
    // Only nil remains, and the kinds are already known to be equal.
    default:
      return true;
  }
}

// Many objects of different sizes, nested in objects and arrays, empty and
// shared ones among them: every member reaches the document under its own
// object, however wide the tree.
TEST(Documents, WideTreesAreWrittenWhole) {
  // The items differ on purpose. "more" has i % 4 members, so it is empty for every fourth item;
  // the list is named extra0 to extra2 in turn; and items 5, 105, 205, 305 and 405 all hold the
  // same shared object.
  Value root = Value::NewObject();
  Value items = Value::NewArray();
  Value shared = Value::NewObject();
  shared.AsObject().Set("shared", Value::FromBool(true));
  for (int i = 0; i < 500; ++i) {
    Value item = Value::NewObject();
    Object& o = item.AsObject();
    o.Set("n", Value::FromInt64(i));
    o.Set("name", Value::FromString("item " + std::to_string(i)));
    o.Set("empty", Value::NewObject());
    Value inner = Value::NewObject();
    inner.AsObject().Set("k", Value::FromInt64(i % 7));
    Value more = Value::NewObject();
    for (int j = 0; j < i % 4; ++j) more.AsObject().Set("x" + std::to_string(j), Value::FromDouble(j + 0.5));
    inner.AsObject().Set("more", more);
    o.Set("inner", inner);
    Value list = Value::NewArray();
    Value element = Value::NewObject();
    element.AsObject().Set("a", Value::FromInt64(i));
    list.AsArray().Push(element);
    // An empty object directly after a filled one: a member written under the wrong element would
    // show here.
    list.AsArray().Push(Value::NewObject());
    o.Set("extra" + std::to_string(i % 3), list);
    if (i % 100 == 5) o.Set("also", shared);
    items.AsArray().Push(item);
  }
  root.AsObject().Set("items", items);
  root.AsObject().Set("last", Value::FromString("end"));
  EXPECT_TRUE(Same(JsonRoundTrip(root), root));
  EXPECT_TRUE(Same(BsonRoundTrip(root), root));
  EXPECT_TRUE(Same(TomlText(WriteToml(root)), root));

  // A tree that holds itself is as deep as any depth.
  shared.AsObject().Set("self", shared);
  EXPECT_THROW(JsonRoundTrip(root), Exception);
  // Takes the self-reference out again, so the tree no longer holds itself when its values are
  // destroyed.
  shared.AsObject().Set("self", Value());
}

TEST(Documents, NilArrayElementsTravelAsNull) {
  // JSON and BSON keep the nil element, so the list still has two elements and the 1 stays at
  // index 1. In TOML the element is dropped and one element is left.
  Value root = Value::NewObject();
  Value list = Value::NewArray();
  list.AsArray().Push(Value());
  list.AsArray().Push(Value::FromInt64(1));
  root.AsObject().Set("list", list);
  const Value back = JsonRoundTrip(root);
  ASSERT_EQ(Member(back, "list").AsArray().Size(), 2u);
  EXPECT_TRUE(Member(back, "list").AsArray().At(0).IsNil());
  EXPECT_EQ(Member(BsonRoundTrip(root), "list").AsArray().Size(), 2u);
  EXPECT_EQ(Member(TomlText(WriteToml(root)), "list").AsArray().Size(), 1u);  // TOML has no null
}

TEST(Documents, ManyThreadsParseAtOnce) {
  std::vector<std::thread> threads;
  // One slot per thread, so no two threads write the same element and no lock is needed; the slots
  // are read only after the joins.
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string text = "{\"n\": " + std::to_string(i) + "}";
        if (Member(Value::FromObject(ParseJson(text.data(), text.size())), "n").AsNumber().AsInt64() == i) ++good[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int g : good) EXPECT_EQ(g, 50);
}

TEST(PellithBinding, MissingLibrariesAndExportsAreTheLastError) {
  try {
    PellithLibrary::Load("NoSuchValueLibrary.dll");
    FAIL();
  } catch (const HRESULTException& e) {
    // Win32 error codes appear as 0x8007 followed by the code: 0x7E is a module that was not found
    // and 0x7F, expected below, a procedure that was not found.
    EXPECT_EQ(e.Result(), static_cast<HRESULT>(0x8007007Eu));
  }
  try {
    PellithLibrary::Load("Brannock.dll");  // a library without the exports
    FAIL();
  } catch (const HRESULTException& e) {
    EXPECT_EQ(e.Result(), static_cast<HRESULT>(0x8007007Fu));
  }
  const PellithFunctions f = PellithLibrary::Load();
  EXPECT_NE(f.ValueLookup, nullptr);
  EXPECT_NE(f.FreeBSONData, nullptr);
  // The shared instance must hold the same function pointers as a table loaded separately.
  EXPECT_EQ(PellithLibrary::Instance().ParseTable, f.ParseTable);
}

TEST(PellithBinding, ConvertsLibraryValuesBothWays) {
  const PellithFunctions& f = PellithLibrary::Instance();
  Value list = Value::NewArray();
  list.AsArray().Push(Value::FromString("a"));
  list.AsArray().Push(Value());
  // The converted value belongs to the library's allocator and must be released with FreeValue, as
  // is done below, not with delete.
  Pellith::Value* nv = ValueToLibraryValue(list);
  ASSERT_NE(nv, nullptr);
  EXPECT_EQ(f.ValueType(nv), Pellith::KindArray);
  // The nil element is counted, so the positions in the library's array match those in the list.
  EXPECT_EQ(f.ArrayCount(f.ValueArray(nv)), 2u);
  const Value back = ValueFromLibraryValue(nv);
  EXPECT_EQ(back.AsArray().At(0).AsString().Get(), "a");
  EXPECT_TRUE(back.AsArray().At(1).IsNil());
  f.FreeValue(nv);
  // Nil and a null pointer stand for each other in both directions, so null here is a result and
  // not a failure.
  EXPECT_EQ(ValueToLibraryValue(Value()), nullptr);
  EXPECT_TRUE(ValueFromLibraryValue(nullptr).IsNil());
}

}  // namespace
