/*
 * Tests the property tables and the built-in readers by filling plain structs and comparing the
 * members afterwards. A recording reader exposes call order and addresses, and a shared table for
 * Sample drives the tests of defaults and conversions. The last part covers the string converter
 * and a structure reader for a slash-separated path. Type records and the call log last for the
 * whole process, so tests register the types they need themselves and clear the log before using
 * it.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include "foundation/Exception.h"
#include "foundation/properties/PropertyReaders.h"
#include "foundation/properties/PropertyTypeRegistry.h"
#include "foundation/properties/ValueConverters.h"
#include "EngineTestSupport.h"

using Serialization::Value;

namespace {

Value Object(std::vector<std::pair<std::string, Value>> members) {
  Value object = Value::NewObject();
  for (auto& [key, value] : members) object.AsObject().Set(key, value);
  return object;
}

// A reader that records the order and addresses of its calls.
struct Call {
  std::string name;
  void* address;
};
// Shared by all calls of the recording reader; a test clears it before the walk it wants to
// observe.
std::vector<Call> calls;

// An empty tag type that exists to select the recording reader.
struct Recorded {};
}  // namespace

// A specialisation must sit in a namespace enclosing the template, so the unnamed namespace is
// closed around it. It must also come before the first use that would instantiate
// PropertyTypeReader<Recorded>.
template <>
struct PropertyTypeReader<Recorded> {
  static void Read(const Serialization::Value&, const char* name, const PropertyTarget* target,
                   const PropertyDefault&) {
    // Notes the address without writing to it, so the target may be a plain byte buffer.
    calls.push_back({name, target->address});
  }
};

namespace {

// The initial values differ from the defaults in the table, so a member that no reader touched
// shows up as a failed comparison.
struct Sample {
  float speed = -1.0f;
  std::atomic<float> size{-1.0f};
  int count = -7;
  UINT width = 7;
  std::string label = "unset";
};

// Built on the first call; Define sets the name, and a non-empty name stops later calls from
// building it again.
const PropertyTypeRegistry& SampleRecord() {
  static PropertyTypeRegistry record;
  if (record.name.empty()) {
    PropertyTypeRegistry::Define(record, "Sample", sizeof(Sample), &ReadStructureProperty);
    RegisterPropertyType<float>("float", 4);
    RegisterPropertyType<std::atomic<float>>("std::atomic<float>", 4);
    RegisterPropertyType<int>("int", 4);
    RegisterPropertyType<UINT>("UINT", 4);
    RegisterPropertyType<std::string>("std::string", sizeof(std::string));
    PropertyTypeRegistry::AddProperty<float>(record, "Speed", offsetof(Sample, speed), MakePropertyDefault(2.5f));
    // The block holds a plain float, not an atomic, because the atomic reader takes its default as
    // float.
    PropertyTypeRegistry::AddProperty<std::atomic<float>>(record, "Size", offsetof(Sample, size),
                                                          MakePropertyDefault(1.5f));
    PropertyTypeRegistry::AddProperty<int>(record, "Count", offsetof(Sample, count), MakePropertyDefault(3));
    // The explicit UINT makes the block's type match the 32-bit value the reader casts it to. The
    // value is above the int maximum, so it also tests the signed round trip of the default.
    PropertyTypeRegistry::AddProperty<UINT>(record, "Width", offsetof(Sample, width),
                                            MakePropertyDefault<UINT>(4000000000u));
    PropertyTypeRegistry::AddProperty<std::string>(record, "Label", offsetof(Sample, label), MakePropertyText("none"));
  }
  return record;
}

// The target's type and the record being walked are the same table, with offsets counted from the
// start of sample.
void Read(const Value& source, Sample& sample) {
  const PropertyTarget target{&SampleRecord(), &sample};
  PropertyTypeRegistry::ReadProperties(SampleRecord(), source, &target);
}

// Entries are added as b, a, B but must be read as B, a, b, since uppercase letters have lower
// byte values. The distinct offsets 2, 1 and 3 tie each address to its name.
TEST(PropertyTables, ReadInByteOrderOfTheNameAtTheirOffsets) {
  RegisterPropertyType<Recorded>("Recorded", 1);
  PropertyTypeRegistry record;
  PropertyTypeRegistry::AddProperty<Recorded>(record, "b", 2, nullptr);
  PropertyTypeRegistry::AddProperty<Recorded>(record, "a", 1, nullptr);
  PropertyTypeRegistry::AddProperty<Recorded>(record, "B", 3, nullptr);
  // Its contents are never read or written; the addresses inside it are what is compared.
  char object[4];
  const PropertyTarget target{&record, object};
  calls.clear();
  PropertyTypeRegistry::ReadProperties(record, Value::NewObject(), &target);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "B");
  EXPECT_EQ(calls[0].address, object + 3);
  EXPECT_EQ(calls[1].name, "a");
  EXPECT_EQ(calls[1].address, object + 1);
  EXPECT_EQ(calls[2].name, "b");
  EXPECT_EQ(calls[2].address, object + 2);
}

// Covers both kinds of repeat: a type registered twice and a member name added twice.
TEST(PropertyTables, FirstRegistrationWins) {
  RegisterPropertyType<float>("float", 4);
  // The type's flag is already set, so neither the new name nor the size 8 replaces the first
  // values.
  RegisterPropertyType<float>("double?", 8);
  EXPECT_EQ(PropertyTypeRegistry::Instance<float>().name, "float");
  EXPECT_EQ(PropertyTypeRegistry::Instance<float>().size, 4u);

  PropertyTypeRegistry record;
  PropertyTypeRegistry::AddProperty<float>(record, "X", 8, MakePropertyDefault(1.0f));
  // The name is the map key, so a different type and offset do not make a second entry; offset 8,
  // the float type and the default 1.0 stay.
  PropertyTypeRegistry::AddProperty<int>(record, "X", 16, MakePropertyDefault(2));
  ASSERT_EQ(record.properties.size(), 1u);
  const PropertyEntry& entry = *record.properties.at("X");
  EXPECT_EQ(entry.offset, 8u);
  EXPECT_EQ(entry.type, &PropertyTypeRegistry::Instance<float>());
  EXPECT_EQ(*static_cast<float*>(entry.defaultValue.get()), 1.0f);
}

// A nested component gets no object of its own in the data: its members sit beside the outer ones.
TEST(PropertyTables, NestedComponentTypesReadFromTheSameObject) {
  struct Outer {
    float before = 0.0f;
    Sample inner;
  };
  PropertyTypeRegistry outer;
  PropertyTypeRegistry::Define(outer, "Outer", sizeof(Outer), &ReadStructureProperty);
  PropertyTypeRegistry::AddProperty<float>(outer, "Before", offsetof(Outer, before), MakePropertyDefault(0.0f));
  // A component type as a member: its record and the structure reader.
  auto entry = std::make_unique<PropertyEntry>();
  entry->name = "Inner";
  entry->offset = offsetof(Outer, inner);
  // SampleRecord returns a const reference while the entry stores a non-const pointer; reading
  // through it does not change the record.
  entry->type = const_cast<PropertyTypeRegistry*>(&SampleRecord());
  // Inserted directly because AddProperty would point the entry at Instance<Sample>(), a different
  // record from the one SampleRecord builds.
  outer.properties.emplace("Inner", std::move(entry));

  Outer value;
  const PropertyTarget target{&outer, &value};
  PropertyTypeRegistry::ReadProperties(
      outer, Object({{"Before", Value::FromInt64(1)}, {"Speed", Value::FromDouble(9.0)}}), &target);
  EXPECT_EQ(value.before, 1.0f);
  // "Speed" stood next to "Before" in the source and was written at the offset of inner plus that
  // of speed.
  EXPECT_EQ(value.inner.speed, 9.0f);
  // "Count" was absent, so the nested table's own default applies.
  EXPECT_EQ(value.inner.count, 3);
}

TEST(PropertyTables, AMissingReaderIsAnError) {
  struct Unregistered {};
  PropertyTypeRegistry record;
  record.name = "Broken";
  // Adding the property creates the type's record but does not define it, so its reader is still
  // null when the walk reaches it.
  PropertyTypeRegistry::AddProperty<Unregistered>(record, "X", 0, nullptr);
  char object[1];
  const PropertyTarget target{&record, object};
  EXPECT_EQ(MessageOf([&] { PropertyTypeRegistry::ReadProperties(record, Value::NewObject(), &target); }),
            "Property X of Broken has no reader");
}

TEST(BuiltInReaders, AbsentMembersTakeTheirDefaults) {
  Sample sample;
  Read(Value::NewObject(), sample);
  EXPECT_EQ(sample.speed, 2.5f);
  EXPECT_EQ(sample.size.load(), 1.5f);
  EXPECT_EQ(sample.count, 3);
  EXPECT_EQ(sample.width, 4000000000u);
  EXPECT_EQ(sample.label, "none");
}

// Each case lists the expected value of every member, so defaults are checked along with the
// conversion. For Width, -1.5 truncates to -1 and is stored as 4294967295, while 4294967297 is
// 2^32 + 1 and keeps 1.
TEST(BuiltInReaders, GoodAndBadInput) {
  struct Case {
    const char* what;
    Value source;
    float speed;
    float size;
    int count;
    UINT width;
    const char* label;
  };
  const Case cases[] = {
      {"integers become floats", Object({{"Speed", Value::FromInt64(3)}, {"Size", Value::FromInt64(4)}}), 3.0f, 4.0f, 3,
       4000000000u, "none"},
      {"strings are not numbers",
       Object({{"Speed", Value::FromString("1")}, {"Count", Value::FromString("1")}, {"Width", Value::FromBool(true)}}),
       2.5f, 1.5f, 3, 4000000000u, "none"},
      {"-1 fills all 32 bits", Object({{"Count", Value::FromInt64(-1)}, {"Width", Value::FromInt64(-1)}}), 2.5f, 1.5f,
       -1, 4294967295u, "none"},
      {"floats truncate toward zero", Object({{"Count", Value::FromDouble(2.7)}, {"Width", Value::FromDouble(-1.5)}}),
       2.5f, 1.5f, 2, 4294967295u, "none"},
      {"the low 32 bits of a wide integer", Object({{"Width", Value::FromInt64(4294967297)}}), 2.5f, 1.5f, 3, 1u,
       "none"},
      {"text", Object({{"Label", Value::FromString("hello")}, {"Speed", Value::FromDouble(0.25)}}), 0.25f, 1.5f, 3,
       4000000000u, "hello"},
      {"a number is not text", Object({{"Label", Value::FromInt64(5)}}), 2.5f, 1.5f, 3, 4000000000u, "none"},
      {"not an object at all", Value::FromInt64(5), 2.5f, 1.5f, 3, 4000000000u, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object per case keeps values from an earlier row from hiding a failure.
    Sample sample;
    Read(c.source, sample);
    EXPECT_EQ(sample.speed, c.speed);
    EXPECT_EQ(sample.size.load(), c.size);
    EXPECT_EQ(sample.count, c.count);
    EXPECT_EQ(sample.width, c.width);
    EXPECT_EQ(sample.label, c.label);
  }
}

// A null block reads as T{}, so the old 5.0 and "x" must be overwritten with zero and empty text
// rather than left alone.
TEST(BuiltInReaders, MissingDefaultBlocksGiveZeroAndEmptyText) {
  // Repeating a registration does nothing, so this test works alone or after the others.
  RegisterPropertyType<float>("float", 4);
  RegisterPropertyType<std::string>("std::string", sizeof(std::string));
  PropertyTypeRegistry record;
  struct Plain {
    float f = 5.0f;
    std::string s = "x";
  } plain;
  PropertyTypeRegistry::AddProperty<float>(record, "F", offsetof(Plain, f), nullptr);
  PropertyTypeRegistry::AddProperty<std::string>(record, "S", offsetof(Plain, s), nullptr);
  const PropertyTarget target{&record, &plain};
  PropertyTypeRegistry::ReadProperties(record, Value::NewObject(), &target);
  EXPECT_EQ(plain.f, 0.0f);
  EXPECT_EQ(plain.s, "");
}

// A member of the wrong kind and a missing one fail alike, with the caller's context as the end of
// the message.
TEST(ValueConverters, ExpectStringGivesTheNodeOrNamesTheContext) {
  const Value source = Object({{"Model", Value::FromString("assets:/m.bin")}, {"N", Value::FromInt64(1)}});
  EXPECT_EQ(ExpectString(ValueQuery(source).Child("Model"), "ctx").Get(), "assets:/m.bin");
  EXPECT_EQ(MessageOf([&] { ExpectString(ValueQuery(source).Child("N"), "needs N"); }), "Expect<String>: needs N");
  EXPECT_EQ(MessageOf([&] { ExpectString(ValueQuery(source).Child("Missing"), "needs it"); }),
            "Expect<String>: needs it");
}

}  // namespace

namespace {
// A "/"-separated path, read from a string, as entity paths are.
struct SlashPath {
  std::vector<std::string> parts;
};
}  // namespace

template <>
struct StructureReader<SlashPath> {
  // Non-string data returns false before the target is touched, so the old parts survive a failed
  // read.
  static bool Read(Serialization::ParserState& state, SlashPath* target) {
    std::string text;
    if (!state.ReadString(&text, false)) return false;
    target->parts.clear();
    // For "a/b" the first pass finds the slash at 1, stores "a" and moves start to 2; the second
    // finds none, stores the rest, "b", and returns. Empty text gives one empty part.
    for (std::size_t start = 0;;) {
      const std::size_t slash = text.find('/', start);
      target->parts.push_back(text.substr(start, slash - start));
      if (slash == std::string::npos) return true;
      start = slash + 1;
    }
  }
};

namespace {
// Runs the four outcomes in order on one path object: success, optional failure, required failure
// and an absent member. The order matters, because later checks expect the two parts from the
// first read.
TEST(ValueConverters, ReadStructureThroughTheTypesReader) {
  const Value source = Object({{"Path", Value::FromString("a/b")}, {"Number", Value::FromInt64(1)}});
  SlashPath path;
  ValueQuery good = ValueQuery(source).Child("Path");
  ValueQuery::ReadStructure(good, &path, true);
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(path.parts, (std::vector<std::string>{"a", "b"}));

  ValueQuery optional = ValueQuery(source).Child("Number");
  ValueQuery::ReadStructure(optional, &path, false);
  // With required false, the failure is reported through ok alone.
  EXPECT_FALSE(optional.ok);
  EXPECT_EQ(path.parts.size(), 2u);

  ValueQuery required = ValueQuery(source).Child("Number");
  EXPECT_EQ(MessageOf([&] { ValueQuery::ReadStructure(required, &path, true); }),
            "Error durring parsing: Complex value is required");

  ValueQuery absent = ValueQuery(source).Child("Missing");
  // Even with required true this does not throw, because a query that is not ok returns before the
  // structure reader runs.
  ValueQuery::ReadStructure(absent, &path, true);  // nothing to read: nothing happens
  EXPECT_FALSE(absent.ok);
  EXPECT_EQ(path.parts.size(), 2u);
}
}  // namespace
