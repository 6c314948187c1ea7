/*
 * Tests the content object that stores one BSON-like document as its whole payload. Payload()
 * reads an object's bytes and kHiDocument is the hand-built expected encoding, so the first two
 * tests compare bytes without a file. The round-trip test saves through one manager and loads
 * through another, and the last test feeds damaged records to LoadBytes. Each test creates its own
 * managers, and the fixture gives each test its own scratch directory.
 */
#include <gtest/gtest.h>
#include "ContentTestSupport.h"
#include "foundation/Value.h"

namespace {

using namespace ContentTest;
using namespace Content;
using Serialization::Value;

// Asks for the size first, because Serialize is given exactly that many bytes. When a failure is
// expected, Serialize is skipped and the result is just zero bytes of the reported size. The
// checks are non-fatal, so the caller goes on after a mismatch.
Bytes Payload(IContent* object, HRESULT expected = S_OK) {
  UINT64 size = 0;
  EXPECT_EQ(object->GetSerializedSize(&size), expected);
  Bytes bytes(size);
  if (expected == S_OK) {
    EXPECT_EQ(object->Serialize(size, bytes.data()), S_OK);
  }
  return bytes;
}

// {"S": "hi"} in BSON: length, string element, terminator.
const Bytes kHiDocument = Writer().U32(15).U8(0x02).Text("S").U8(0).U32(3).Text("hi").U8(0).U8(0).bytes;

using ContentSerializedData = ContentFileTest;

TEST_F(ContentSerializedData, DocumentIsTheWholePayload) {
  ScopedManager manager;
  auto data = NewContent<IContentSerializedData>(manager.Get());
  ASSERT_TRUE(data);
  // A new record is an empty document.
  EXPECT_EQ(Payload(data.Get()), (Bytes{5, 0, 0, 0, 0}));
  Value document = Value::NewObject();
  document.AsObject().Set("S", Value::FromString("hi"));
  ASSERT_EQ(data->SetValue(&document), S_OK);
  EXPECT_EQ(Payload(data.Get()), kHiDocument);
  // One byte larger than the 15-byte document, so the two calls below pass 16 and 14. Both are
  // refused, as is the exact size with a null buffer: the size must match exactly, not merely be
  // large enough.
  Bytes buffer(kHiDocument.size() + 1);
  EXPECT_EQ(data->Serialize(buffer.size(), buffer.data()), E_NOT_VALID_STATE);
  EXPECT_EQ(data->Serialize(buffer.size() - 2, buffer.data()), E_NOT_VALID_STATE);
  EXPECT_EQ(data->Serialize(kHiDocument.size(), nullptr), E_NOT_VALID_STATE);
}

TEST_F(ContentSerializedData, ValueIsSharedAndMustBeAnObject) {
  ScopedManager manager;
  auto data = NewContent<IContentSerializedData>(manager.Get());
  Value document = Value::NewObject();
  ASSERT_EQ(data->SetValue(&document), S_OK);
  Value held;
  ASSERT_EQ(data->GetValue(&held), S_OK);
  // Comparing the pointers proves that both values refer to the same object, which equal contents
  // would not show.
  EXPECT_EQ(held.Get(), document.Get());
  // A change through any holder is what gets written.
  held.AsObject().Set("S", Value::FromString("hi"));
  EXPECT_EQ(Payload(data.Get()), kHiDocument);

  const Value notObjects[] = {Value(), Value::NewArray(), Value::FromString("x"), Value::FromInt64(1)};
  for (const Value& v : notObjects) EXPECT_EQ(data->SetValue(&v), E_INVALIDARG) << v.GetType();
  // Null is accepted but does not clear anything: the document set earlier stays, as it does after
  // the four rejected values.
  EXPECT_EQ(data->SetValue(nullptr), S_OK);
  ASSERT_EQ(data->GetValue(&held), S_OK);
  EXPECT_EQ(held.Get(), document.Get());
  EXPECT_EQ(data->GetValue(nullptr), E_POINTER);
}

TEST_F(ContentSerializedData, TreeSurvivesAFileWithItsNumberForms) {
  ScopedManager writer;
  ASSERT_EQ(writer->Load(nullptr), S_OK);
  auto data = NewContent<IContentSerializedData>(writer.Get());
  Value document = Value::NewObject();
  auto& object = document.AsObject();
  // The explicit length of 3 keeps the embedded zero byte; without it the string would end after
  // "a".
  object.Set("Name", Value::FromString(std::string("a\0b", 3)));
  // Needs more than 32 bits, so a reader that narrowed integers would fail the comparison below.
  object.Set("Count", Value::FromInt64(1ll << 40));
  object.Set("Ratio", Value::FromDouble(0.5));
  object.Set("On", Value::FromBool(true));
  Value list = Value::NewArray();
  list.AsArray().Push(Value::FromInt64(-3));
  list.AsArray().Push(Value::FromString("x"));
  object.Set("List", list);
  Value inner = Value::NewObject();
  inner.AsObject().Set("Deep", Value::FromDouble(2.0));
  object.Set("Inner", inner);
  ASSERT_EQ(data->SetValue(&document), S_OK);
  ASSERT_EQ(SetEntry(Root(writer.Get()).Get(), "Properties", data.Get()), S_OK);
  const Bytes file = SaveBytes(writer.Get());

  // A second manager makes sure the values come from the file's bytes and not from objects the
  // writer still holds.
  ScopedManager reader;
  ASSERT_EQ(LoadBytes(reader.Get(), file), S_OK);
  auto read = GetEntry<IContentSerializedData>(Root(reader.Get()).Get(), "Properties");
  ASSERT_TRUE(read);
  Value value;
  ASSERT_EQ(read->GetValue(&value), S_OK);
  const auto& members = value.AsObject();
  const Value* member = nullptr;
  ASSERT_TRUE(members.TryGet("Name", &member));
  EXPECT_EQ(member->AsString().Get(), std::string("a\0b", 3));
  ASSERT_TRUE(members.TryGet("Count", &member));
  // The integer or floating form must survive as well as the value, so Count must come back as an
  // integer and Ratio as floating.
  EXPECT_FALSE(member->AsNumber().isFloating);
  EXPECT_EQ(member->AsNumber().AsInt64(), 1ll << 40);
  ASSERT_TRUE(members.TryGet("Ratio", &member));
  EXPECT_TRUE(member->AsNumber().isFloating);
  EXPECT_EQ(member->AsNumber().AsDouble(), 0.5);
  ASSERT_TRUE(members.TryGet("On", &member));
  EXPECT_TRUE(member->AsBool().Get());
  ASSERT_TRUE(members.TryGet("List", &member));
  ASSERT_EQ(member->AsArray().Size(), 2u);
  EXPECT_EQ(member->AsArray().At(0).AsNumber().AsInt64(), -3);
  ASSERT_TRUE(members.TryGet("Inner", &member));
  const Value* deep = nullptr;
  ASSERT_TRUE(member->AsObject().TryGet("Deep", &deep));
  EXPECT_EQ(deep->AsNumber().AsDouble(), 2.0);
  // Compares only the lengths of the two encodings, not their bytes.
  EXPECT_EQ(Payload(read.Get()).size(), Payload(data.Get()).size());
}

TEST_F(ContentSerializedData, RejectedDocumentsAreMalformedContent) {
  // Wraps the empty 5-byte document 300 times. Each level adds 8 bytes: 4 for the length, 1 for
  // the type, 2 for the name "d" with its zero, and 1 for the terminator. The first wrap is 13
  // bytes long and the last 2405, so every length is right and only the depth is at fault.
  Bytes deep = Writer().U32(5).U8(0).bytes;
  for (int i = 0; i < 300; ++i) {
    deep = Writer()
               .U32(static_cast<std::uint32_t>(4 + 1 + 2 + deep.size() + 1))
               .U8(0x03)
               .Text("d")
               .U8(0)
               .Append(deep)
               .U8(0)
               .bytes;
  }
  struct Case {
    const char* what;
    Bytes payload;
  };
  // Each payload breaks one rule. The cut case keeps 12 bytes of a document whose length field
  // still says 15, and the short-length case has one byte left over after a complete 5-byte
  // document.
  const Case cases[] = {
      {"empty payload", {}},
      {"not a document", Bytes(12, 0xFF)},
      {"length past the payload", Writer().U32(100).U8(0).bytes},
      {"length short of the payload", Writer().U32(5).U8(0).U8(0).bytes},
      {"cut inside an element", Bytes(kHiDocument.begin(), kHiDocument.end() - 3)},
      {"string length past the document",
       Writer().U32(15).U8(0x02).Text("S").U8(0).U32(0x7FFFFFFF).Text("hi").U8(0).U8(0).bytes},
      {"nested past the value depth", deep},
  };
  for (const Case& c : cases) {
    ScopedManager manager;
    const Bytes file = Writer().U32(1).Entry(uuid_of<IContentSerializedData>(), "S", c.payload).bytes;
    // Reset after the record is built, so that its own buffers don't count towards the 64 KiB
    // bound. The bound matters most for the string that claims 0x7FFFFFFF bytes: the length must
    // be checked before memory is reserved for it.
    ResetLargestAllocation();
    EXPECT_EQ(LoadBytes(manager.Get(), file), E_NOT_VALID_STATE) << c.what;
    EXPECT_LT(LargestAllocation(), 64u * 1024) << c.what;
  }
}

}  // namespace
