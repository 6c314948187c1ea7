/*
 * Runs Pellith's calls for reading, building, editing and writing, and checks the trees, texts and
 * bytes they give. Helpers turn strings into slices and back, and wrap reading and writing
 * together with the freeing they need. The format tests read a document, look at its members and
 * read back what the writers make of it; the writer tests build a table beside an nlohmann-json
 * document and compare the bytes. Ownership matters throughout: a value given to a table or array
 * is freed with it, while a root, a popped value or a written buffer is freed by the test.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>
#include "pellith/Pellith.h"

namespace {

// The slice only points into the string, so the string must outlive it. This is why the tests give
// their keys and texts a name before they slice them.
PellithSlice Slice(const std::string& text) { return {text.data(), text.size()}; }
// A slice without data comes out as "<null>", so a refused result cannot pass for an empty text.
// The copy goes by length and keeps zero bytes.
std::string Text(PellithSlice s) { return s.data ? std::string(s.data, s.length) : std::string("<null>"); }

// Null means that the key is absent. The value found stays the table's and must not be freed by
// the caller.
const PellithValue* Get(const PellithTable* table, const std::string& key) {
  const PellithSlice k = Slice(key);
  return TableGet(table, &k);
}

// Parses with one of the three readers; on failure returns null and the message.
using Reader = PellithTable* (*)(const PellithSlice*, PellithValue**);
// A table returned here is the caller's to free. The reader must keep to one of two results: no
// table and an error set, or a table and the error left null. The error is a value of its own, so
// its text is copied out before it is freed.
PellithTable* Parse(Reader reader, const std::string& text, std::string* error = nullptr) {
  PellithValue* err = nullptr;
  const PellithSlice s = Slice(text);
  PellithTable* table = reader(&s, &err);
  if (!table) {
    EXPECT_NE(err, nullptr);
    if (error) *error = Text(ValueString(err));
    FreeValue(err);
  } else {
    EXPECT_EQ(err, nullptr);
  }
  return table;
}

// The bytes are copied before the buffer goes back, since the slice points into it. Freeing must
// also clear the slice, so that it no longer points at the released memory.
std::string Bson(PellithTable* table) {
  PellithSlice bytes = SerializeTableBSON(table);
  std::string out = Text(bytes);
  FreeBSONData(&bytes);
  EXPECT_EQ(bytes.data, nullptr);
  return out;
}

std::string Json(PellithTable* table) {
  PellithSlice text = SerializeTableJSON(table);
  std::string out = Text(text);
  FreeJSONData(&text);
  return out;
}

// The TOML writer returns its text as a string value and not as a slice, so it is freed like any
// other value.
std::string Toml(PellithTable* table) {
  PellithValue* text = SerializeTable(table);
  std::string out = Text(ValueString(text));
  FreeValue(text);
  return out;
}

TEST(PellithToml, ReadsEveryKind) {
  PellithTable* t = Parse(ParseTable, R"(
name = "Arena"
count = 3
scale = 1.5
whole = 2.0
on = true
when = 1979-05-27T07:32:00Z
day = 1979-05-27
list = [1, "two", [3]]
quiet = nan
far = -inf
[Game.Window]
Width = 1280
)");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ValueType(Get(t, "name")), PellithString);
  EXPECT_EQ(Text(ValueString(Get(t, "name"))), "Arena");
  EXPECT_EQ(ValueType(Get(t, "count")), PellithInteger);
  EXPECT_EQ(ValueInteger(Get(t, "count")), 3);
  // A float with nothing after the point must stay a float and not turn into the integer 2.
  EXPECT_EQ(ValueType(Get(t, "whole")), PellithFloat);
  EXPECT_EQ(ValueFloat(Get(t, "scale")), 1.5);
  EXPECT_TRUE(ValueBoolean(Get(t, "on")));
  EXPECT_EQ(ValueType(Get(t, "when")), PellithDatetime);
  EXPECT_EQ(Text(ValueDatetime(Get(t, "when"))), "1979-05-27T07:32:00Z");
  // A date without a time must come back as just that, with no time or offset filled in.
  EXPECT_EQ(Text(ValueDatetime(Get(t, "day"))), "1979-05-27");
  EXPECT_TRUE(std::isnan(ValueFloat(Get(t, "quiet"))));
  EXPECT_EQ(ValueFloat(Get(t, "far")), -INFINITY);
  const PellithArray* list = ValueArray(Get(t, "list"));
  ASSERT_EQ(ArrayCount(list), 3u);
  EXPECT_EQ(ValueType(ArrayGet(list, 2)), PellithArrayKind);
  // The list holds three elements, so index 3 is the first one past its end, and it gives null.
  EXPECT_EQ(ArrayGet(list, 3), nullptr);
  const std::string path = "Game.Window.Width";
  const PellithSlice p = Slice(path);
  // The dots split the path into names, each looked up in the table the one before it gave: Game,
  // then Window, then Width.
  EXPECT_EQ(ValueInteger(ValueLookup(t, &p)), 1280);

  // The caller provides the room: TableKeyCount tells how many slices are needed, and TableKeys
  // fills them in.
  std::vector<PellithSlice> keys(TableKeyCount(t));
  PellithKeyList list2{keys.data(), keys.size()};
  TableKeys(t, &list2);
  // Ten members stand at the root, and the header [Game.Window] adds one more, Game; Window lies
  // inside it and does not count.
  ASSERT_EQ(keys.size(), 11u);
  EXPECT_EQ(Text(keys[0]), "Game");  // sorted
  FreeTable(t);
}

TEST(PellithToml, WritesBackKeepingNumberFormsAndDates) {
  // The pairs are chosen for what a writer could blur: 2 beside 2.0, and a time with an offset
  // other than UTC. The second reading shows whether the written text still tells them apart.
  PellithTable* t = Parse(ParseTable, "i = 2\nf = 2.0\nd = 1979-05-27T07:32:00-07:00\n[sub]\nk = 'v'\n");
  ASSERT_NE(t, nullptr);
  const std::string text = Toml(t);
  FreeTable(t);
  PellithTable* again = Parse(ParseTable, text);
  ASSERT_NE(again, nullptr) << text;
  EXPECT_EQ(ValueType(Get(again, "i")), PellithInteger);
  EXPECT_EQ(ValueType(Get(again, "f")), PellithFloat);
  EXPECT_EQ(ValueType(Get(again, "d")), PellithDatetime);
  EXPECT_EQ(Text(ValueDatetime(Get(again, "d"))), "1979-05-27T07:32:00-07:00");
  FreeTable(again);
}

// What the TOML writer writes reads back as it was; a document whose keys
// toml++ cannot write is refused rather than written unreadable.
TEST(PellithToml, WritesStringsOfAnyTextAndNeverAnUnreadableDocument) {
  // As a value, each text must come back unchanged. As a key it must do so only where keyWritable
  // is true; otherwise SerializeTable must return null.
  struct Case {
    std::string text;
    bool keyWritable;
  };
  const Case cases[] = {{"line\nbreak", false}, {"x'''\ny", false},    {"tab\tand", false}, {"it's", false},
                        {"\x01 control", true}, {"caf\xC3\xA9", true}, {"plain", true}};
  for (const Case& c : cases) {
    for (const bool asKey : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.text << (asKey ? " as a key" : " as a value"));
      // The JSON reader serves here as a short way to get an empty table that FreeTable can
      // release.
      PellithTable* t = Parse(ParseTableJSON, "{}");
      ASSERT_NE(t, nullptr);
      const std::string key = asKey ? c.text : "k";
      const PellithSlice k = Slice(key), v = Slice(c.text);
      // The table takes the new string over, so FreeTable below releases both.
      TableSet(t, &k, CreateString(&v));
      PellithValue* written = SerializeTable(t);
      FreeTable(t);
      if (asKey && !c.keyWritable) {
        EXPECT_EQ(written, nullptr);
        // EXPECT_EQ lets the test go on after a failure, so a text that should not have been
        // written is still released.
        FreeValue(written);
        continue;
      }
      ASSERT_NE(written, nullptr);
      const std::string text = Text(ValueString(written));
      FreeValue(written);
      PellithTable* again = Parse(ParseTable, text);
      ASSERT_NE(again, nullptr) << text;
      EXPECT_EQ(Text(ValueString(Get(again, key))), c.text) << text;
      FreeTable(again);
    }
  }
}

TEST(PellithToml, ReportsErrorsWithTheirPlace) {
  std::string error;
  EXPECT_EQ(Parse(ParseTable, "a = 1\nb = \n", &error), nullptr);
  // The value is missing on the second line, and the message must name that line.
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_EQ(Parse(ParseTable, "a = 1\na = 2\n", &error), nullptr);
  EXPECT_FALSE(error.empty());
  // The variable starts with a made-up address, so the reader must store its error there without
  // first looking at what it held. Were it left unchanged, FreeValue below would be handed address
  // 1.
  PellithValue* err = reinterpret_cast<PellithValue*>(1);
  EXPECT_EQ(ParseTable(nullptr, &err), nullptr);
  EXPECT_NE(err, nullptr);
  FreeValue(err);
}

TEST(PellithDepth, DeepDocumentsAreErrorsNotCrashes) {
  std::string dotted = "[a";
  // The first two texts nest through dotted names alone, 200001 parts in a header and in a key,
  // without nested brackets.
  for (int i = 0; i < 200000; ++i) dotted += ".a";
  dotted += "]\nx = 1\n";
  std::string keyed = "a";
  for (int i = 0; i < 200000; ++i) keyed += ".a";
  keyed += " = 1\n";
  std::string inlineTables = "x = ";
  // Only 100 braces are nested, but each holds a key of four parts, which makes about 400 tables
  // inside one another. A limit that counted brackets alone, or the parts of one key alone, would
  // miss this.
  for (int i = 0; i < 100; ++i) inlineTables += "{b.b.b.b = ";
  inlineTables += "1";
  for (int i = 0; i < 100; ++i) inlineTables += "}";
  const std::string arrays = "x = " + std::string(100000, '[') + std::string(100000, ']') + "\n";
  const std::string jsonArrays = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string jsonObjects;
  for (int i = 0; i < 100000; ++i) jsonObjects += "{\"a\":";
  jsonObjects += "1" + std::string(100000, '}');

  const struct {
    Reader reader;
    std::string text;
  } cases[] = {{ParseTable, dotted}, {ParseTable, keyed},          {ParseTable, inlineTables},
               {ParseTable, arrays}, {ParseTableJSON, jsonArrays}, {ParseTableJSON, jsonObjects}};
  for (const auto& c : cases) {
    std::string error;
    // Returning at all is half of the test: a reader that recursed without a limit could run out
    // of stack here.
    EXPECT_EQ(Parse(c.reader, c.text, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }

  // Nesting well inside the limit still reads.
  std::string fine = "[a";
  // The header has 101 parts. The line added next puts brackets and dots inside a string and a
  // comment, where they nest nothing and must not count towards the limit.
  for (int i = 0; i < 100; ++i) fine += ".a";
  fine += "]\nx = \"[[[{{{.\" # ]]]...\n";
  PellithTable* t = Parse(ParseTable, fine);
  EXPECT_NE(t, nullptr);
  FreeTable(t);
}

TEST(PellithJson, ReadsAndWritesObjectsOnly) {
  // The number under "big" is the largest unsigned 64-bit one, beyond what a signed 64-bit integer
  // holds, so it must become a float instead of wrapping round to -1.
  PellithTable* t = Parse(ParseTableJSON, R"({"i": 5, "f": 5.0, "big": 18446744073709551615, "n": null,
                                          "s": "x", "a": [true, null, {"k": []}]})");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ValueType(Get(t, "i")), PellithInteger);
  EXPECT_EQ(ValueType(Get(t, "f")), PellithFloat);
  EXPECT_EQ(ValueType(Get(t, "big")), PellithFloat);
  EXPECT_EQ(ValueType(Get(t, "n")), PellithNull);
  EXPECT_EQ(ArrayCount(ValueArray(Get(t, "a"))), 3u);
  const std::string text = Json(t);
  FreeTable(t);
  PellithTable* again = Parse(ParseTableJSON, text);
  ASSERT_NE(again, nullptr) << text;
  // Writing must keep 5 and 5.0 apart, or the second reading would give both the same kind.
  EXPECT_EQ(ValueType(Get(again, "i")), PellithInteger);
  EXPECT_EQ(ValueType(Get(again, "f")), PellithFloat);
  FreeTable(again);

  std::string error;
  // An array is valid JSON, so this refusal comes with Pellith's own message and not with a parse
  // error.
  EXPECT_EQ(Parse(ParseTableJSON, "[1, 2]", &error), nullptr);
  EXPECT_EQ(error, "JSON document root must be an object");
  EXPECT_EQ(Parse(ParseTableJSON, "{\"a\": }", &error), nullptr);
  EXPECT_NE(error.find("parse error"), std::string::npos) << error;
  // Text after the end of the root is an error too, even if it is a valid object by itself.
  EXPECT_EQ(Parse(ParseTableJSON, "{} {}", &error), nullptr);
  EXPECT_EQ(Parse(ParseTableJSON, "", &error), nullptr);
}

// Copies the names into strings, so that the result can be compared after the table has changed or
// gone.
std::vector<std::string> Keys(const PellithTable* table) {
  std::vector<PellithSlice> slices(TableKeyCount(table));
  PellithKeyList list{slices.data(), slices.size()};
  TableKeys(table, &list);
  std::vector<std::string> keys;
  for (const PellithSlice& s : slices) keys.push_back(Text(s));
  return keys;
}

// Members come out in bytewise key order, one per key, the last one given
// winning, however they went in: read from JSON or BSON, or set one by one.
TEST(PellithValues, TablesHoldOneMemberPerKeyInKeyOrder) {
  using Keys_ = std::vector<std::string>;
  // The escape stands for the bytes C3 A9, which sort after the ASCII letters, and "B" (0x42)
  // comes before "a" (0x61). "b" is given twice, so its later value, 3, must be the one that
  // stays.
  PellithTable* t = Parse(ParseTableJSON, R"({"b": 1, "a": 2, "\u00e9": 0, "B": 4, "b": 3, "c": {"z": 1, "y": 2}})");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Keys(t), (Keys_{"B", "a", "b", "c", "\xC3\xA9"}));
  EXPECT_EQ(ValueInteger(Get(t, "b")), 3);
  EXPECT_EQ(Keys(ValueTable(Get(t, "c"))), (Keys_{"y", "z"}));
  const std::string path = "c.y";
  const PellithSlice p = Slice(path);
  EXPECT_EQ(ValueInteger(ValueLookup(t, &p)), 2);
  // The members must keep the same order after a trip through BSON.
  const std::string bson = Bson(t);
  FreeTable(t);
  PellithTable* back = Parse(ParseTableBSON, bson);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Keys(back), (Keys_{"B", "a", "b", "c", "\xC3\xA9"}));
  FreeTable(back);

  PellithValue* root = CreateTable();
  PellithTable* table = ValueTableMut(root);
  // Each value is the key's length plus the number of members before the call. The second "m"
  // finds m, z and a, so it gets 1 + 3 = 4 and adds no member; "q" then also finds three and gets
  // 4.
  for (const char* key : {"m", "z", "a", "m", "q", ""}) {
    const std::string k = key;
    const PellithSlice s = Slice(k);
    TableSet(table, &s, CreateInteger(static_cast<std::int64_t>(k.size() + TableKeyCount(table))));
  }
  EXPECT_EQ(Keys(table), (Keys_{"", "a", "m", "q", "z"}));
  EXPECT_EQ(ValueInteger(Get(table, "m")), 4);  // replaced in place
  // The removals take a member from the middle, then the first one, then one that is not there;
  // only the last must return false.
  for (const char* key : {"m", "", "zz"}) {
    const std::string k = key;
    const PellithSlice s = Slice(k);
    EXPECT_EQ(TableRemove(table, &s), k != "zz") << k;
  }
  EXPECT_EQ(Keys(table), (Keys_{"a", "q", "z"}));
  EXPECT_EQ(Get(table, "m"), nullptr);
  // The removals moved the members around "q", so this checks that the key still leads to its own
  // value.
  EXPECT_EQ(ValueInteger(Get(table, "q")), 4);
  FreeValue(root);
}

// Values made on one thread stay whole after it ends, whichever thread frees
// them, and trees larger than the memory a thread reuses come out right.
TEST(PellithValues, OutliveTheThreadThatMadeThem) {
  std::string text = "{\"list\": [";
  // Twenty thousand numbers make a tree large enough that its memory is unlikely to come from a
  // single small block.
  for (int i = 0; i < 20000; ++i) text += (i ? ", " : "") + std::to_string(i);
  text += "]}";
  PellithTable* made = nullptr;
  std::thread maker([&] { made = Parse(ParseTableJSON, text); });
  // The thread is joined before the table is touched, so its writes are visible here and its
  // thread-local state is gone by then.
  maker.join();
  ASSERT_NE(made, nullptr);
  PellithTable* again = Parse(ParseTableJSON, text);  // while the first is alive
  ASSERT_NE(again, nullptr);
  for (const PellithTable* table : {made, again}) {
    const PellithArray* list = ValueArray(Get(table, "list"));
    ASSERT_EQ(ArrayCount(list), 20000u);
    // Steps of 997 look at 21 elements spread over the list, from 0 to 19940, instead of all of
    // them.
    for (std::uint64_t i = 0; i < 20000; i += 997)
      EXPECT_EQ(ValueInteger(ArrayGet(list, i)), static_cast<std::int64_t>(i));
  }
  const std::string name = "list";
  const PellithSlice key = Slice(name);
  // Popping hands the last element to the caller. It must stay whole when the list it came from is
  // freed on the other thread below.
  PellithValue* popped = ArrayPop(ValueArrayMut(TableGetMut(again, &key)));
  // This thread made neither table: one comes from a thread that has ended, the other from the
  // main thread.
  std::thread freer([&] {
    FreeTable(made);
    FreeTable(again);
  });
  freer.join();
  EXPECT_EQ(ValueInteger(popped), 19999);
  FreeValue(popped);
  for (int round = 0; round < 2; ++round) {  // the memory freed elsewhere is reused
    PellithTable* next = Parse(ParseTableJSON, text);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ValueInteger(ArrayGet(ValueArray(Get(next, "list")), 12345)), 12345);
    FreeTable(next);
  }
}

TEST(PellithBson, RoundTripsAndRejectsBadBytes) {
  PellithValue* root = CreateTable();
  PellithTable* t = ValueTableMut(root);
  // The keys are named strings because k only points into them, and it is set anew for each
  // member.
  const std::string i = "i", f = "f", big = "big", list = "list", s = "s";
  PellithSlice k = Slice(i);
  TableSet(t, &k, CreateInteger(7));
  k = Slice(f);
  TableSet(t, &k, CreateFloat(7.0));
  k = Slice(big);
  // This number does not fit 32 bits, so BSON must store it in the 64-bit form, while the 7 above
  // fits the short one.
  TableSet(t, &k, CreateInteger(1LL << 40));
  PellithValue* array = CreateArray();
  ArrayPush(ValueArrayMut(array), CreateBoolean(true));
  // A null pointer is pushed as a null element and is not skipped; the count of two below depends
  // on it.
  ArrayPush(ValueArrayMut(array), nullptr);
  k = Slice(list);
  // The table owns the array from here on, so freeing the root later releases it with its
  // elements.
  TableSet(t, &k, array);
  // The length is given because a plain literal would stop at the zero byte; the text must come
  // back with all three bytes.
  const std::string text("a\0b", 3);
  PellithSlice textSlice = Slice(text);
  k = Slice(s);
  TableSet(t, &k, CreateString(&textSlice));

  const std::string bytes = Bson(t);
  FreeValue(root);
  PellithTable* back = Parse(ParseTableBSON, bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ValueType(Get(back, "i")), PellithInteger);
  EXPECT_EQ(ValueInteger(Get(back, "big")), 1LL << 40);
  EXPECT_EQ(ValueType(Get(back, "f")), PellithFloat);
  EXPECT_EQ(Text(ValueString(Get(back, "s"))), text);
  const PellithArray* a = ValueArray(Get(back, "list"));
  ASSERT_EQ(ArrayCount(a), 2u);
  EXPECT_EQ(ValueType(ArrayGet(a, 1)), PellithNull);
  FreeTable(back);

  std::string error;
  EXPECT_EQ(Parse(ParseTableBSON, bytes.substr(0, bytes.size() - 3), &error), nullptr);
  EXPECT_FALSE(error.empty());
  // The size field claims 2147483647 bytes where there are seven. A string element begins, and its
  // length is missing.
  EXPECT_EQ(Parse(ParseTableBSON, std::string("\xff\xff\xff\x7f\x02s\0", 7), &error), nullptr);

  // Documents nested a thousand deep.
  std::string doc("\x05\0\0\0\0", 5);
  for (int n = 0; n < 1000; ++n) {
    // Each round puts the document so far into a new one as its member "a". The literal is split
    // because "\x03a" would be read as one escape, 0x3A.
    std::string body = std::string(
                           "\x03"
                           "a",
                           2) +
                       '\0' + doc + '\0';
    // The four extra bytes are the size field itself. In the first round the body is 3 + 5 + 1 = 9
    // bytes, so the size is 13.
    const std::uint32_t size = static_cast<std::uint32_t>(body.size() + 4);
    // The size is copied as it lies in memory, which is the order BSON wants on a little-endian
    // machine.
    doc = std::string(reinterpret_cast<const char*>(&size), 4) + body;
  }
  EXPECT_EQ(Parse(ParseTableBSON, doc, &error), nullptr);
  // The bytes are well formed, so the message must name the depth and not some other error.
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
}

TEST(PellithValues, AreSafeWithNullsAndWrongKinds) {
  EXPECT_EQ(ValueType(nullptr), PellithNull);
  PellithValue* number = CreateInteger(3);
  // Asking a value for a kind it does not have gives null or zero and converts nothing: the
  // integer 3 read as a float is 0.0.
  EXPECT_EQ(ValueTable(number), nullptr);
  EXPECT_EQ(ValueArrayMut(number), nullptr);
  EXPECT_EQ(ValueString(number).data, nullptr);
  EXPECT_EQ(ValueFloat(number), 0.0);
  FreeValue(number);
  EXPECT_EQ(TableKeyCount(nullptr), 0u);
  EXPECT_EQ(ArrayCount(nullptr), 0u);
  EXPECT_EQ(SerializeTable(nullptr), nullptr);
  EXPECT_EQ(SerializeTableJSON(nullptr).data, nullptr);
  TableSet(nullptr, nullptr, CreateInteger(1));  // the value is freed
  // As with the table above, the pushed value is handed over even though there is no array, so
  // nothing is left for the caller to free.
  ArrayPush(nullptr, CreateInteger(1));

  const std::string good = "2024-01-02T03:04:05Z", bad = "yesterday";
  PellithSlice g = Slice(good), b = Slice(bad);
  PellithValue* when = CreateDatetime(&g);
  ASSERT_NE(when, nullptr);
  EXPECT_EQ(Text(ValueDatetime(when)), good);
  FreeValue(when);
  // Text that is no date gives null instead of a value with a wrong time in it.
  EXPECT_EQ(CreateDatetime(&b), nullptr);

  PellithTable* parsed = Parse(ParseTable, "a = 1\nb = 2\n");
  // The wrapper takes the table over, so the test ends with FreeValue on the wrapper and has no
  // FreeTable for parsed.
  PellithValue* wrapped = WrapTable(parsed);
  PellithTable* table = ValueTableMut(wrapped);
  const std::string a = "a";
  PellithSlice key = Slice(a);
  EXPECT_TRUE(TableRemove(table, &key));
  // The first call has already removed the key, so the second finds nothing and returns false.
  EXPECT_FALSE(TableRemove(table, &key));
  EXPECT_EQ(TableKeyCount(table), 1u);
  PellithValue* list = CreateArray();
  ArrayPush(ValueArrayMut(list), CreateInteger(4));
  // The popped value now belongs to the test and is freed apart from the list.
  PellithValue* popped = ArrayPop(ValueArrayMut(list));
  EXPECT_EQ(ValueInteger(popped), 4);
  // Popping an empty array gives null and leaves the array usable.
  EXPECT_EQ(ArrayPop(ValueArrayMut(list)), nullptr);
  FreeValue(popped);
  FreeValue(list);
  FreeValue(wrapped);
}

TEST(PellithValues, NullsAreLeftOutOfToml) {
  PellithValue* root = CreateTable();
  PellithValue* array = CreateArray();
  ArrayPush(ValueArrayMut(array), CreateInteger(1));
  ArrayPush(ValueArrayMut(array), nullptr);
  const std::string list = "list", gone = "gone";
  PellithSlice k = Slice(list);
  TableSet(ValueTableMut(root), &k, array);
  k = Slice(gone);
  TableSet(ValueTableMut(root), &k, nullptr);
  // TOML has no null, so the writer must drop the member "gone" and the array's second element.
  // The array reads back with one element, so elements after a dropped one would move up.
  const std::string text = Toml(ValueTableMut(root));
  EXPECT_EQ(text.find("gone"), std::string::npos) << text;
  PellithTable* back = Parse(ParseTable, text);
  ASSERT_NE(back, nullptr) << text;
  EXPECT_EQ(ArrayCount(ValueArray(Get(back, "list"))), 1u);
  FreeTable(back);
  // The same tree still gives its null to JSON, so writing TOML has not removed it.
  EXPECT_NE(Json(ValueTableMut(root)).find("null"), std::string::npos);
  FreeValue(root);
}

}  // namespace

namespace {
// Builds a Pellith table and the nlohmann-json document it stands for side by
// side, so the writers can be held to the library's own output.
struct Twin {
  // Twin owns the root and frees it at the end of the test. It must not be copied, since both
  // copies would free the same tree.
  PellithValue* root = CreateTable();
  nlohmann::json json = nlohmann::json::object();

  ~Twin() { FreeValue(root); }

  // Stores one member on both sides. The table takes the value over, and the caller states the
  // expected JSON separately, because the two can differ in form: a date is expected as its text.
  static void Set(PellithTable* table, nlohmann::json& object, const std::string& key, PellithValue* value,
                  nlohmann::json expected) {
    const PellithSlice k = Slice(key);
    TableSet(table, &k, value);
    object[key] = std::move(expected);
  }
  static PellithValue* String(const std::string& text) {
    const PellithSlice s = Slice(text);
    return CreateString(&s);
  }
};
}  // namespace

// Every kind, empty and nested containers, numbers at the edges of their
// forms, and strings that need escaping or hold broken UTF-8: the JSON and
// BSON writers give the bytes nlohmann-json gives for the same document.
TEST(PellithWriters, WriteWhatTheJsonLibraryWrites) {
  using nlohmann::json;
  Twin twin;
  // The table belongs to twin.root, so the values set below are released with the Twin.
  PellithTable* t = ValueTableMut(twin.root);
  const std::string texts[] = {"plain",
                               "quote \" and \\ slash",
                               "tab\tline\nret\r\b\f",
                               std::string("nul\0in", 6),
                               "\x01\x1f\x7f",
                               "del \x7f and ~",
                               "caf\xC3\xA9 \xF0\x9F\x98\x80",
                               "lone \x80 byte",
                               "cut \xE2\x82",
                               "overlong \xC0\xAF",
                               "surrogate \xED\xA0\x80",
                               "\xFF\xFE",
                               ""};
  std::string ascii;  // every ASCII byte; as a key, all but the zero byte BSON refuses
  for (int c = 0; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  // The key leaves out the zero byte, which is the first character, while the value keeps all 128.
  // One member thus tests the escaping of names and of texts.
  Twin::Set(t, twin.json, ascii.substr(1), Twin::String(ascii), ascii);
  int n = 0;
  // The numbered names need not be in order of their numbers: "s10" sorts before "s2". Both sides
  // must write them in bytewise order.
  for (const std::string& text : texts) Twin::Set(t, twin.json, "s" + std::to_string(n++), Twin::String(text), text);
  // The values lie on both sides of the 32-bit limits, where BSON changes from the short integer
  // to the long one, and at the ends of the 64-bit range.
  const std::int64_t integers[] = {0,
                                   -1,
                                   2147483647LL,
                                   2147483648LL,
                                   -2147483648LL,
                                   -2147483649LL,
                                   std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()};
  n = 0;
  for (const std::int64_t i : integers) Twin::Set(t, twin.json, "i" + std::to_string(n++), CreateInteger(i), i);
  // JSON has no form for NaN and infinity, and the library writes null for them; BSON stores them
  // as doubles. The negative zero must keep its sign.
  const double floats[] = {0.0, -0.0, 1.0, 0.1, 1e300, -2.5e-300, 123456789.125, std::nan(""), HUGE_VAL};
  n = 0;
  for (const double f : floats) Twin::Set(t, twin.json, "f" + std::to_string(n++), CreateFloat(f), f);
  Twin::Set(t, twin.json, "yes", CreateBoolean(true), true);
  Twin::Set(t, twin.json, "no", CreateBoolean(false), false);
  Twin::Set(t, twin.json, "nothing", nullptr, nullptr);
  const std::string when = "1979-05-27T07:32:00Z";
  const PellithSlice w = Slice(when);
  PellithValue* date = CreateDatetime(&w);
  // Both writers are expected to give a date as a plain string, so its text goes into the JSON
  // twin.
  const std::string dateText = Text(ValueDatetime(date));
  Twin::Set(t, twin.json, "when", date, dateText);
  Twin::Set(t, twin.json, "empty table", CreateTable(), json::object());
  Twin::Set(t, twin.json, "empty array", CreateArray(), json::array());
  // [1, [], [null, {"k": "v", "": {}}], "x"]
  PellithValue* array = CreateArray();
  PellithArray* a = ValueArrayMut(array);
  ArrayPush(a, CreateInteger(1));
  ArrayPush(a, CreateArray());
  PellithValue* inner = CreateArray();
  ArrayPush(ValueArrayMut(inner), nullptr);
  PellithValue* object = CreateTable();
  // The library side of this inner table is written out by hand further down, so Set gets a
  // scratch member to fill. It is erased afterwards and does not show in the comparison.
  Twin::Set(ValueTableMut(object), twin.json["unused"], "k", Twin::String("v"), "v");
  Twin::Set(ValueTableMut(object), twin.json["unused"], "", CreateTable(), json::object());
  twin.json.erase("unused");
  ArrayPush(ValueArrayMut(inner), object);
  ArrayPush(a, inner);
  ArrayPush(a, Twin::String("x"));
  // The library takes a braced list of pairs that each start with a string as an object, so the
  // inner braces stand for the table with "k" and "".
  Twin::Set(t, twin.json, "list", array,
            json::array({1, json::array(), json::array({nullptr, {{"k", "v"}, {"", json::object()}}}), "x"}));

  // Indented past a few runs of spaces: [[[ ... [1, {"a": 2}] ... ]]]
  PellithValue* deep = CreateArray();
  ArrayPush(ValueArrayMut(deep), CreateInteger(1));
  PellithValue* member = CreateTable();
  const std::string name = "a";
  const PellithSlice key = Slice(name);
  TableSet(ValueTableMut(member), &key, CreateInteger(2));
  ArrayPush(ValueArrayMut(deep), member);
  json deepJson = json::array({1, {{"a", 2}}});
  // Nine more arrays go around the first, and each takes the one before it over, so only the
  // outermost is left to store. At four spaces a level the innermost elements are indented by 44
  // and the member "a" by 48.
  for (int level = 0; level < 9; ++level) {
    PellithValue* outer = CreateArray();
    ArrayPush(ValueArrayMut(outer), deep);
    deep = outer;
    deepJson = json::array({deepJson});
  }
  Twin::Set(t, twin.json, "deep", deep, deepJson);

  // The arguments ask for four spaces a level, for non-ASCII characters as they are, and for
  // broken UTF-8 to be replaced. Without the last one dump would throw on the broken strings
  // above.
  EXPECT_EQ(Json(t), twin.json.dump(4, ' ', false, json::error_handler_t::replace));
  // BSON carries neither broken strings' repairs nor anything else: byte for byte.
  const std::vector<std::uint8_t> bson = json::to_bson(twin.json);
  EXPECT_EQ(Bson(t), std::string(bson.begin(), bson.end()));
}

// A key holding a zero byte cannot be written as BSON; JSON escapes it.
TEST(PellithWriters, RefuseBsonKeysWithAZeroByte) {
  Twin twin;
  const std::string key("a\0b", 3);
  Twin::Set(ValueTableMut(twin.root), twin.json, key, CreateInteger(1), 1);
  // BSON ends a name at its first zero byte, so this key would read back as "a". The writer must
  // refuse the whole document instead.
  PellithSlice bytes = SerializeTableBSON(ValueTable(twin.root));
  EXPECT_EQ(bytes.data, nullptr);
  EXPECT_EQ(Json(ValueTableMut(twin.root)), twin.json.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A written buffer that is freed may be written into again: each document
// still gets exactly its own bytes, also while other buffers are held, and
// buffers may be freed on any thread.
TEST(PellithWriters, WriteEachDocumentIntoItsOwnBytesWhateverWasFreedBefore) {
  using nlohmann::json;
  Twin big, small;
  PellithValue* list = CreateArray();
  std::vector<int> numbers;
  // The long list makes the big document's text far larger than the small one's, so bytes left
  // over from it would show in a later, shorter result.
  for (int i = 0; i < 5000; ++i) {
    ArrayPush(ValueArrayMut(list), CreateInteger(i));
    numbers.push_back(i);
  }
  Twin::Set(ValueTableMut(big.root), big.json, "list", list, numbers);
  Twin::Set(ValueTableMut(small.root), small.json, "a", CreateInteger(1), 1);
  // The expected bytes come from the library and not from an earlier Pellith result, so a fault in
  // the first writing cannot hide in the comparison.
  const std::string smallJson = small.json.dump(4), smallBson = [&] {
    const std::vector<std::uint8_t> bytes = json::to_bson(small.json);
    return std::string(bytes.begin(), bytes.end());
  }();

  PellithSlice first = SerializeTableJSON(ValueTable(big.root));
  const std::string bigJson = Text(first);
  EXPECT_EQ(bigJson, big.json.dump(4));
  // The big buffer goes back before anything small is written, so that its memory may be taken
  // again for the next two documents.
  FreeJSONData(&first);
  PellithSlice bson = SerializeTableBSON(ValueTable(small.root));
  PellithSlice text = SerializeTableJSON(ValueTable(small.root));  // while the BSON is held
  EXPECT_EQ(Text(bson), smallBson);
  EXPECT_EQ(Text(text), smallJson);
  // Both buffers are still held here, so they must not share memory, even if a freed one was there
  // to be reused.
  EXPECT_NE(bson.data, text.data);
  // The BSON buffer is freed on a thread that did not write it, and the rounds below must still
  // write correctly after that.
  std::thread([&] { FreeBSONData(&bson); }).join();
  FreeJSONData(&text);
  // Large and small documents take turns, so each is written after a buffer of another size was
  // freed. The second round starts with what the first one left behind.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Json(ValueTableMut(big.root)), bigJson);
    EXPECT_EQ(Json(ValueTableMut(small.root)), smallJson);
    EXPECT_EQ(Bson(ValueTableMut(small.root)), smallBson);
  }
}
