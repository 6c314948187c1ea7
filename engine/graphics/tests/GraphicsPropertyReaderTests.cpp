/*
 * Reads serialized values into plain structs through property records and checks what ends up in
 * each field. A record maps a key to a type, a byte offset and a default; small helpers build the
 * source value, run the reader over a fresh struct and return it. The cases cover values of the
 * wrong kind or length, which fall back to the default, and unreadable colour texts and
 * enumeration names, which throw. The colour parser is also called directly, without a record. The
 * records are static and filled on first use, so the tests can run in any order.
 */
#include <gtest/gtest.h>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include "foundation/Exception.h"
#include "graphics/ColorValues.h"
#include "graphics/GraphicsEnumerations.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "runtime/math/MathTypes.h"
#include "EngineTestSupport.h"

using Serialization::Value;

namespace {

// Builds an array of doubles, the form in which vectors, quaternions and colours are stored.
Value Floats(std::vector<double> numbers) {
  Value array = Value::NewArray();
  for (double n : numbers) array.AsArray().Push(Value::FromDouble(n));
  return array;
}

// Wraps a value as an object with one key, so that the other properties of the record are absent
// and take their defaults.
Value Member(const std::string& key, Value value) {
  Value object = Value::NewObject();
  object.AsObject().Set(key, std::move(value));
  return object;
}

// A component with a guard after each member, so that writes past a member
// show.
struct Placed {
  // The 9s differ from the record's defaults and from the test data, so a component still at 9 was
  // not written by the reader.
  Vector position{9, 9, 9, 9};
  // Directly behind position: a fifth float written through the property's offset would land here
  // and change a -1.
  float guard1[4] = {-1, -1, -1, -1};
  Quaternion rotation{9, 9, 9, 9};
  float guard2[4] = {-1, -1, -1, -1};
  bool visible = false;
  // A single byte behind the bool, which shows a reader that writes a wider type such as an int
  // into it.
  unsigned char guard3 = 0xAB;
};

const PropertyTypeRegistry& PlacedRecord() {
  // Static, so the record is built once and the address handed to PropertyTarget stays valid. The
  // check for an empty list keeps a second call from adding the properties again.
  static PropertyTypeRegistry record;
  if (record.properties.empty()) {
    RegisterPropertyType<Vector>("Vector", 16);
    RegisterPropertyType<Quaternion>("Quaternion", 16);
    RegisterPropertyType<bool>("bool", 1);
    // The default 1, 2, 3, 4 has four different components, so a test can tell a default from
    // untouched 9s and also see swapped components.
    PropertyTypeRegistry::AddProperty<Vector>(record, "Position", offsetof(Placed, position),
                                              MakePropertyDefault(Vector{1, 2, 3, 4}));
    PropertyTypeRegistry::AddProperty<Quaternion>(record, "Rotation", offsetof(Placed, rotation),
                                                  MakePropertyDefault(Quaternion{0, 0, 0, 1}));
    PropertyTypeRegistry::AddProperty<bool>(record, "Visible", offsetof(Placed, visible), MakePropertyDefault(true));
  }
  return record;
}

Placed Read(const Value& source) {
  Placed placed;
  // The target pairs the record with the struct's address; the reader adds each property's offset
  // to that address. The record must therefore describe exactly this type.
  const PropertyTarget target{&PlacedRecord(), &placed};
  PropertyTypeRegistry::ReadProperties(PlacedRecord(), source, &target);
  return placed;
}

void ExpectGuards(const Placed& p) {
  for (float g : p.guard1) EXPECT_EQ(g, -1.0f);
  for (float g : p.guard2) EXPECT_EQ(g, -1.0f);
  EXPECT_EQ(p.guard3, 0xAB);
}

TEST(GraphicsReaders, Vectors) {
  struct Case {
    const char* what;
    Value value;
    Vector expected;
  };
  // One to four numbers overwrite that many leading components and leave the rest as they were in
  // memory, at 9, not at the default. An empty array, more than four numbers or a bool give the
  // whole default instead. Text is read as a colour with alpha 1.
  const Case cases[] = {
      {"four numbers", Floats({5, 6, 7, 8}), {5, 6, 7, 8}},
      {"two numbers keep the rest", Floats({5, 6}), {5, 6, 9, 9}},
      {"one number", Floats({5}), {5, 9, 9, 9}},
      {"an empty array", Value::NewArray(), {1, 2, 3, 4}},
      {"five numbers have no room", Floats({5, 6, 7, 8, 10}), {1, 2, 3, 4}},
      {"a thousand numbers", Floats(std::vector<double>(1000, 3.0)), {1, 2, 3, 4}},
      {"a bool", Value::FromBool(true), {1, 2, 3, 4}},
      {"colour text", Value::FromString("#00FF00"), {0, 1, 0, 1}},
      {"a colour name", Value::FromString("red"), {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Placed p = Read(Member("Position", c.value));
    EXPECT_EQ(p.position.x, c.expected.x);
    EXPECT_EQ(p.position.y, c.expected.y);
    EXPECT_EQ(p.position.z, c.expected.z);
    EXPECT_EQ(p.position.w, c.expected.w);
    ExpectGuards(p);
  }
  // One element of the wrong kind spoils the whole array: the result is the default 1 to 4, not 5
  // and 6 followed by old values.
  Value mixed = Floats({5, 6});
  mixed.AsArray().Push(Value::FromString("x"));
  const Placed p = Read(Member("Position", mixed));
  EXPECT_EQ(p.position.x, 1.0f);
  EXPECT_EQ(p.position.w, 4.0f);
  EXPECT_EQ(Read(Value::NewObject()).position.z, 3.0f);
}

// Colour text through a "Vector" property: the conversion errors carry the
// standard texts, and a pair must start with a hexadecimal digit.
TEST(GraphicsReaders, ColourTextErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The digits are converted in pairs, so an error can come from a later one: #00FF-1 fails in its
  // third pair and #00FF00 f in the alpha pair. Plain stoul would skip the space and accept a
  // sign, which is why the first character needs a check of its own. Behind a name, 1e999 is a
  // number but does not fit a float.
  const Case cases[] = {
      {"#zz0000", "invalid stoul argument"}, {"#-10000", "invalid stoul argument"},
      {"#+10000", "invalid stoul argument"}, {"# 10000", "invalid stoul argument"},
      {"#00FF-1", "invalid stoul argument"}, {"#00FF00 f", "invalid stoul argument"},
      {"Red, x", "invalid stof argument"},   {"Red, 1e999", "stof argument out of range"},
      {"Red,", "invalid string position"},   {"Red,   ", "invalid string position"},
      {"   ", "invalid string position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Read(Member("Position", Value::FromString(c.text)));
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A second character that is no digit ends the pair, as the conversion does.
  const Placed short_pair = Read(Member("Position", Value::FromString("#F-00FF")));
  EXPECT_FLOAT_EQ(short_pair.position.x, 15.0f / 255.0f);
  const Placed green = Read(Member("Position", Value::FromString("#00FF00")));
  EXPECT_EQ(green.position.y, 1.0f);
  EXPECT_EQ(green.position.w, 1.0f);
  const Placed crimson = Read(Member("Position", Value::FromString("Crimson, 0.5")));
  // Crimson's red byte is 220, and the number after the comma becomes the alpha.
  EXPECT_FLOAT_EQ(crimson.position.x, 220.0f / 255.0f);
  EXPECT_FLOAT_EQ(crimson.position.w, 0.5f);
}

struct Lit {
  // The fields cover the graphics enumerations and a UTF-16 text, so one record can exercise their
  // readers together.
  CameraMode mode;
  AspectMode aspect;
  EmitterType emitter;
  LightType light;
  ModelZoneType zone;
  std::u16string text;
};

const PropertyTypeRegistry& LitRecord() {
  static PropertyTypeRegistry record;
  if (record.properties.empty()) {
    // The enumeration types have to be known to the registry before properties of those types are
    // added below.
    RegisterGraphicsEnumerationTypes();
    // Defaults come in two forms here: a text, which goes through the type's own reader, as with
    // Orthographic, and a ready value, as with the emitter below.
    PropertyTypeRegistry::AddProperty<CameraMode>(record, "Mode", offsetof(Lit, mode),
                                                  MakePropertyText("Orthographic"));
    PropertyTypeRegistry::AddProperty<AspectMode>(record, "Aspect", offsetof(Lit, aspect), MakePropertyText("Minimum"));
    PropertyTypeRegistry::AddProperty<EmitterType>(record, "Emitter", offsetof(Lit, emitter),
                                                   MakePropertyDefault(EmitterType::Cone));
    PropertyTypeRegistry::AddProperty<LightType>(record, "Light", offsetof(Lit, light),
                                                 MakePropertyDefault(LightType::Point));
    PropertyTypeRegistry::AddProperty<ModelZoneType>(record, "Zone", offsetof(Lit, zone),
                                                     MakePropertyDefault(ModelZoneType::Dynamic));
    PropertyTypeRegistry::AddProperty<std::u16string>(record, "Text", offsetof(Lit, text), MakePropertyText("none"));
  }
  return record;
}

Lit ReadLit(const Value& source) {
  // Value initialization zeroes the fields. Zero is none of the tested camera or aspect modes, so
  // a mode that was never written would not pass for a valid one.
  Lit lit{};
  const PropertyTarget target{&LitRecord(), &lit};
  PropertyTypeRegistry::ReadProperties(LitRecord(), source, &target);
  return lit;
}

TEST(GraphicsReaders, EnumerationNames) {
  struct Case {
    const char* key;
    const char* name;
    std::uint32_t value;
  };
  // The numbers are spelled out so that a reordered enumeration fails here. Camera and aspect
  // modes start at 1, the others at 0.
  const Case cases[] = {
      {"Mode", "Orthographic", 1}, {"Mode", "Perspective", 2}, {"Aspect", "Auto", 1},
      {"Aspect", "Fixed", 2},      {"Aspect", "Minimum", 3},   {"Emitter", "Point", 0},
      {"Emitter", "Box", 1},       {"Emitter", "Sphere", 2},   {"Emitter", "Circle", 3},
      {"Emitter", "Line", 4},      {"Emitter", "Cone", 5},     {"Emitter", "User_Defined", 6},
      {"Light", "Directional", 0}, {"Light", "Point", 1},      {"Light", "Spot", 2},
      {"Zone", "Terrain", 0},      {"Zone", "Scenery", 1},     {"Zone", "Dynamic", 2},
      {"Zone", "Translucent", 3},  {"Zone", "Skinned", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.name);
    const Lit lit = ReadLit(Member(c.key, Value::FromString(c.name)));
    // The two arrays run in parallel, so index i gives the same field in both, and only the field
    // that the case names is compared; the others hold their defaults.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(lit.mode), static_cast<std::uint32_t>(lit.aspect),
                                    static_cast<std::uint32_t>(lit.emitter), static_cast<std::uint32_t>(lit.light),
                                    static_cast<std::uint32_t>(lit.zone)};
    const std::string keys[] = {"Mode", "Aspect", "Emitter", "Light", "Zone"};
    for (std::size_t i = 0; i < 5; ++i) {
      if (keys[i] == c.key) EXPECT_EQ(values[i], c.value);
    }
  }
}

TEST(GraphicsReaders, EnumerationDefaultsAndErrors) {
  const Lit defaults = ReadLit(Value::NewObject());
  EXPECT_EQ(defaults.mode, CameraMode::Orthographic);
  EXPECT_EQ(defaults.aspect, AspectMode::Minimum);
  EXPECT_EQ(defaults.emitter, EmitterType::Cone);
  EXPECT_EQ(defaults.light, LightType::Point);
  EXPECT_EQ(defaults.zone, ModelZoneType::Dynamic);
  EXPECT_EQ(defaults.text, u"none");
  // A number is no name: the default, not the kind of that number.
  EXPECT_EQ(ReadLit(Member("Light", Value::FromInt64(2))).light, LightType::Point);
  EXPECT_EQ(ReadLit(Member("Mode", Value::FromInt64(2))).mode, CameraMode::Orthographic);
  // The two UTF-8 bytes C3 A9 become the single UTF-16 unit 00E9, so the text is decoded and not
  // widened byte by byte.
  EXPECT_EQ(ReadLit(Member("Text", Value::FromString("h\xC3\xA9"))).text, u"h\u00e9");
  struct Case {
    const char* key;
    const char* name;
    const char* message;
  };
  // Names are case sensitive: perspective is refused although Perspective is known. A wrong name
  // throws, unlike a value of the wrong kind, which quietly gives the default.
  const Case cases[] = {
      {"Mode", "perspective", "Unknown CameraMode perspective"},
      {"Aspect", "fixed", "Unknown AspectMode fixed"},
      {"Emitter", "box", "Unknown model emitter type box"},
      {"Light", "Sun", "Unknown light type Sun"},
      {"Zone", "", "Unknown model zone "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(MessageOf([&] { ReadLit(Member(c.key, Value::FromString(c.name))); }), c.message);
  }
}

TEST(GraphicsReaders, QuaternionsAndBools) {
  struct Case {
    const char* what;
    Value source;
    Quaternion rotation;
    bool visible;
  };
  // A quaternion needs exactly four numbers and has no partial form, unlike a vector: three
  // numbers give the default instead of filling x, y and z. The number 0 is not taken for false,
  // so visible keeps its default of true.
  const Case cases[] = {
      {"absent", Value::NewObject(), {0, 0, 0, 1}, true},
      {"exactly four", Member("Rotation", Floats({0.5, 0.5, 0.5, 0.5})), {0.5, 0.5, 0.5, 0.5}, true},
      {"three numbers", Member("Rotation", Floats({1, 2, 3})), {0, 0, 0, 1}, true},
      {"five numbers", Member("Rotation", Floats({1, 2, 3, 4, 5})), {0, 0, 0, 1}, true},
      {"false", Member("Visible", Value::FromBool(false)), {0, 0, 0, 1}, false},
      {"a number is no bool", Member("Visible", Value::FromInt64(0)), {0, 0, 0, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Placed p = Read(c.source);
    EXPECT_EQ(p.rotation.x, c.rotation.x);
    EXPECT_EQ(p.rotation.y, c.rotation.y);
    EXPECT_EQ(p.rotation.z, c.rotation.z);
    EXPECT_EQ(p.rotation.w, c.rotation.w);
    EXPECT_EQ(p.visible, c.visible);
    ExpectGuards(p);
  }
}

TEST(ColorValues, Texts) {
  struct Case {
    const char* text;
    ColorValue color;
  };
  // The alpha pair 80 is 128 of 255, slightly more than a half, so comparing with 0.5 would fail.
  const float half = 128.0f / 255.0f;
  // A single digit left over after the colour is ignored, so #FF00008 stays opaque, and three
  // digits are too few and give white. Names match in any case, with or without a space after the
  // comma. An unknown name gives opaque white and drops the alpha written behind it.
  const Case cases[] = {
      {"#FF0000", {1, 0, 0, 1}},
      {"#FF000080", {1, 0, 0, half}},
      {"#FF00008", {1, 0, 0, 1}},
      {"#F00", {1, 1, 1, 1}},
      {"red", {1, 0, 0, 1}},
      {"RED", {1, 0, 0, 1}},
      {"Red,0.25", {1, 0, 0, 0.25f}},
      {"Red, 0.25", {1, 0, 0, 0.25f}},
      {"Crimson, 1", {220 / 255.0f, 20 / 255.0f, 60 / 255.0f, 1}},
      {"Unknown, 0.5", {1, 1, 1, 1}},
      {"nothing", {1, 1, 1, 1}},
      {"", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ColorValue color = ParseColorString(c.text);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], c.color[i]) << i;
  }
  // The size and both ends of the table are pinned, so a lost or misplaced entry at either end
  // shows up.
  EXPECT_EQ(NamedColors().size(), 140u);
  EXPECT_STREQ(NamedColors().front().name, "AliceBlue");
  EXPECT_EQ(NamedColors().front().rgb, 0xF0F8FFu);
  EXPECT_STREQ(NamedColors().back().name, "YellowGreen");
}

TEST(ColorValues, Values) {
  // Three numbers get alpha 1, and four set it.
  const ColorValue three = ParseColorValue(Floats({0.2, 0.4, 0.6}));
  EXPECT_FLOAT_EQ(three[0], 0.2f);
  EXPECT_FLOAT_EQ(three[3], 1.0f);
  EXPECT_FLOAT_EQ(ParseColorValue(Floats({0.1, 0.2, 0.3, 0.4}))[3], 0.4f);
  EXPECT_FLOAT_EQ(ParseColorValue(Value::FromString("blue"))[2], 1.0f);
  // Two numbers are an error here, while a Vector property accepts them as x and y. A colour in
  // array form has no partial reading, and a value that is neither array nor text gets a message
  // of its own.
  EXPECT_EQ(MessageOf([] { ParseColorValue(Floats({1, 2})); }), "Failed to read ARRAY as a color");
  EXPECT_EQ(MessageOf([] { ParseColorValue(Value::FromInt64(1)); }),
            "I don't know how to parse colors that aren't ARRAY or STRING");
  EXPECT_EQ(MessageOf([] { ParseColorValue(Value::FromBool(true)); }),
            "I don't know how to parse colors that aren't ARRAY or STRING");
}

}  // namespace
