/*
 * Reads parsed documents through ParserState cursors, the way component readers do. Toml parses
 * text into a value, StructureState::Create wraps it, and NextMember or NextElement hands out
 * child states whose typed reads fill the caller's variable. Cursors only move forward, so Member
 * and Element use up what they pass over, and a test that needs an earlier item starts from a new
 * state. The second argument of most reads says whether a wrong kind throws, with the path from
 * the root in the message, or just returns false.
 */
#include <gtest/gtest.h>
#include <functional>
#include <sstream>
#include "TestVector.h"
#include "foundation/Documents.h"
#include "foundation/Exception.h"
#include "foundation/StructureState.h"
#include "EngineTestSupport.h"

using namespace Serialization;

namespace {

Value Toml(const std::string& text) {
  std::istringstream in(text);
  return Value::FromObject(ParseToml(in));
}

// Walks member by member (any order), as component readers do.
std::unique_ptr<ParserState> Member(ParserState& state, const std::string& wanted) {
  // Members passed over while searching are spent, so asking the same state later for one of them
  // gives null.
  std::string key;
  std::unique_ptr<ParserState> child;
  while (state.NextMember(&key, &child, nullptr)) {
    if (key == wanted) return child;
  }
  return nullptr;
}

std::unique_ptr<ParserState> Element(ParserState& state, int n) {
  std::unique_ptr<ParserState> child;
  // n counts from the cursor's present position: on a fresh state n = 2 takes three steps and
  // returns the third element. Running out of elements gives null.
  for (int i = 0; i <= n; ++i) {
    if (!state.NextElement(&child, nullptr)) return nullptr;
  }
  return child;
}

TEST(Structures, RequiredMismatchesNameThePathFromTheRoot) {
  auto root = StructureState::Create(Value::FromInt64(5));
  std::string text = "untouched";
  // A mismatch at the root has no path to report, so the message ends after the kind found.
  EXPECT_EQ(MessageOf([&] { root->ReadString(&text, true); }), "Expected string, found Number");
  EXPECT_FALSE(root->ReadString(&text, false));
  // Neither the throwing nor the quiet mismatch may write to the output, so callers can preset a
  // default.
  EXPECT_EQ(text, "untouched");

  auto doc = StructureState::Create(Toml("A = [1, 2, 'three']\n"));
  auto a = Member(*doc, "A");
  ASSERT_TRUE(a);
  auto third = Element(*a, 2);
  ASSERT_TRUE(third);
  bool flag = true;
  // Path indexes count from zero, so the third element is A.2.
  EXPECT_EQ(MessageOf([&] { third->ReadBool(&flag, true); }), "Expected bool, found String at path {root}.A.2");
  EXPECT_TRUE(flag);

  auto level = StructureState::Create(Toml("[Components.Transform]\nScale = ['big', 1]\n"));
  auto scale = Member(*Member(*Member(*level, "Components"), "Transform"), "Scale");
  auto first = Element(*scale, 0);
  double number = 0;
  EXPECT_EQ(MessageOf([&] { first->ReadDouble(&number, true); }),
            "Expected number, found String at path {root}.Components.Transform.Scale.0");
  std::int64_t wide = 0;
  EXPECT_EQ(Element(*a, 0), nullptr);  // cursors only move forward
  // The parent state is a temporary that ends with this statement; the child must go on working
  // without it.
  auto again = Member(*StructureState::Create(Toml("A = [1, 2, 'three']\n")), "A");
  EXPECT_TRUE(Element(*again, 0)->ReadInt64(&wide, true));
  EXPECT_EQ(wide, 1);
  std::uint64_t unsignedWide = 0;
  // The first 23 characters are the message up to and including the space after "found", leaving
  // out the kind and the path.
  EXPECT_EQ(MessageOf([&] { first->ReadUInt64(&unsignedWide, true); }).substr(0, 23), "Expected number, found ");
  EXPECT_EQ(MessageOf([&] { StructureState::Create(Value())->ReadBool(&flag, true); }), "Expected bool, found Nil");
}

TEST(Structures, NumbersNarrowAsTheReadsSay) {
  std::int32_t i32 = 0;
  // 4294967297 is 2^32 + 1, and keeping the low 32 bits leaves 1. Out-of-range integers wrap here
  // without an error.
  EXPECT_TRUE(StructureState::Create(Value::FromInt64(4294967297))->ReadInt32(&i32, true));
  EXPECT_EQ(i32, 1);
  std::uint64_t u64 = 0;
  // The bits of -1 are kept, giving 2^64 - 1.
  EXPECT_TRUE(StructureState::Create(Value::FromInt64(-1))->ReadUInt64(&u64, true));
  EXPECT_EQ(u64, 18446744073709551615u);
  float f = 0;
  // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
  EXPECT_TRUE(StructureState::Create(Value::FromInt64(16777217))->ReadFloat(&f, true));
  EXPECT_EQ(f, 16777216.0f);
  // A double beyond the float range becomes infinity, and the read still succeeds.
  EXPECT_TRUE(StructureState::Create(Value::FromDouble(1e300))->ReadFloat(&f, true));
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
  std::int64_t i64 = 0;
  // The fraction is cut towards zero, so -2.9 gives -2, not -3.
  EXPECT_TRUE(StructureState::Create(Value::FromDouble(-2.9))->ReadInt64(&i64, true));
  EXPECT_EQ(i64, -2);
  std::uint32_t u32 = 0;
  EXPECT_TRUE(StructureState::Create(Value::FromDouble(-1.0))->ReadUInt32(&u32, true));
  EXPECT_EQ(u32, 4294967295u);
  // Text that looks like a number is not parsed; it counts as a wrong kind.
  EXPECT_FALSE(StructureState::Create(Value::FromString("1"))->ReadUInt32(&u32, false));
  EXPECT_EQ(MessageOf([&] { StructureState::Create(Value::FromBool(true))->ReadFloat(&f, true); }),
            "Expected number, found Bool");
}

TEST(Structures, VectorsAndFloatArraysReadUpToFour) {
  const struct {
    const char* toml;
    Vector expected;
  } cases[] = {
      {"v = [1, 2]", {1, 2, 0, 0}},
      {"v = [1, 2, 3, 4, 5]", {1, 2, 3, 4}},
      {"v = 'text'", {0, 0, 0, 0}},
      {"v = [1.5, 'x', 3]", {1.5, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto doc = StructureState::Create(Toml(c.toml));
    auto v = Member(*doc, "v");
    // Starting at 9 shows that all four components are written, including the ones the document
    // does not supply.
    Vector out{9, 9, 9, 9};
    // Succeeds even for text with the required flag set. Missing components become 0, a fifth is
    // ignored, and reading stops at the first non-number: [1.5, 'x', 3] gives 1.5 and zeros,
    // without the 3.
    EXPECT_TRUE(v->ReadVector(&out, true)) << c.toml;
    EXPECT_EQ(out.x, c.expected.x) << c.toml;
    EXPECT_EQ(out.y, c.expected.y) << c.toml;
    EXPECT_EQ(out.z, c.expected.z) << c.toml;
    EXPECT_EQ(out.w, c.expected.w) << c.toml;
  }
  float floats[4] = {-1, -1, -1, -1};
  auto doc = StructureState::Create(Toml("v = [1, 'x', 3]"));
  // Unlike ReadVector this reports the bad element. The 1 before it has been stored by then, and
  // later slots keep their old contents.
  EXPECT_FALSE(Member(*doc, "v")->ReadFloatArray(floats, 3));
  EXPECT_EQ(floats[0], 1.0f);
  EXPECT_EQ(floats[1], -1.0f);
  // Asking for zero floats succeeds whatever the kind, even on a string.
  EXPECT_TRUE(StructureState::Create(Value::FromString("x"))->ReadFloatArray(floats, 0));
}

TEST(Structures, MembersAndElementsReportWrongKinds) {
  std::string key;
  std::unique_ptr<ParserState> child;
  // Both the end of the data and a wrong kind return false; this flag is how a caller tells them
  // apart.
  bool wrongKind = false;
  EXPECT_FALSE(StructureState::Create(Value::NewArray())->NextMember(&key, &child, &wrongKind));
  EXPECT_TRUE(wrongKind);
  wrongKind = false;
  EXPECT_FALSE(StructureState::Create(Value::NewObject())->NextMember(&key, &child, &wrongKind));
  EXPECT_FALSE(wrongKind);
  EXPECT_FALSE(StructureState::Create(Value::FromInt64(1))->NextElement(&child, &wrongKind));
  EXPECT_TRUE(wrongKind);
  // Callers that do not care about the difference may pass null for the flag.
  EXPECT_FALSE(StructureState::Create(Value::NewObject())->NextMember(&key, &child, nullptr));

  // Error and UnknownKey throw by themselves, so a reader needs no throw of its own after calling
  // them.
  EXPECT_EQ(MessageOf([] { StructureState::Create(Value())->Error("bad"); }), "Error durring parsing: bad");
  EXPECT_EQ(MessageOf([] { StructureState::Create(Value())->UnknownKey("Colour"); }),
            "Unknown key encountered while parsing (Colour)");
}

TEST(Structures, ChildrenOutliveTheirParentsAndReadersPullWholeTrees) {
  // Declared outside the block so that it outlives doc, the state it was read from.
  std::unique_ptr<ParserState> window;
  {
    auto doc = StructureState::Create(Toml("[Window]\nWidth = 1280\nTitle = 'Arena'\nFull = false\n"));
    window = Member(*doc, "Window");
  }
  ASSERT_TRUE(window);
  struct {
    std::uint32_t width = 0;
    std::string title;
    bool full = true;
  } settings;
  std::string key;
  std::unique_ptr<ParserState> member;
  int seen = 0;
  // The pattern for a reader: pull members until none are left and choose by key, so their order
  // in the document does not matter.
  while (window->NextMember(&key, &member, nullptr)) {
    ++seen;
    if (key == "Width") {
      member->ReadUInt32(&settings.width, true);
    } else if (key == "Title") {
      member->ReadString(&settings.title, true);
    } else if (key == "Full") {
      member->ReadBool(&settings.full, true);
    } else {
      // Throws, so a misspelt key stops the read instead of being skipped.
      window->UnknownKey(key);
    }
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(settings.width, 1280u);
  EXPECT_EQ(settings.title, "Arena");
  EXPECT_FALSE(settings.full);
  EXPECT_FALSE(window->NextMember(&key, &member, nullptr));  // read once, no reset
}

}  // namespace
