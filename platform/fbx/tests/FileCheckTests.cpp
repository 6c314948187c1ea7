// What the reader refuses before Assimp sees it: bytes that would make Assimp
// recurse without bound, allocate what the file cannot hold, or read a curve
// without keys.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <zlib.h>
#include "FbxTestSupport.h"

namespace {

// Expects the bytes to open but fail to import, since the refusal belongs to Import and not to
// Initialize. The checks are EXPECTs because an ASSERT cannot be used in a function that returns a
// value.
std::string ImportError(const std::string& bytes) {
  const FbxTest::Registration registration("memory:check.fbx", bytes);
  auto result = Import("memory:check.fbx");
  EXPECT_TRUE(result->opened);
  EXPECT_FALSE(result->ok);
  return result->error;
}

// Reads the bytes unchanged, so the patterns searched for below need fixtures with plain \n line
// ends. A file that cannot be opened gives an empty string, in which those patterns are not found.
std::string Text(const std::string& name) {
  std::ifstream in(DataPath(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One record of a binary FBX file. The properties are already encoded, a type letter before each
// value, and count must be set by hand to match them, because Encode writes it as given.
struct BinaryNode {
  std::string name{};
  std::string properties{};
  uint32_t count = 0;
  std::vector<BinaryNode> children{};
};

// Copies the value as it lies in memory, so the host must be little-endian like the numbers of a
// binary FBX file.
template <class T>
std::string Bytes(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// An array property is its type letter, three 4-byte numbers (element count, encoding, byte
// length) and the data. The count is not derived from the data, so a test can make the two
// disagree.
std::string Array(char type, uint32_t count, uint32_t encoding, const std::string& data) {
  return std::string(1, type) + Bytes(count) + Bytes(encoding) + Bytes(static_cast<uint32_t>(data.size())) + data;
}

// A record stores its end as an absolute position in the file, so the caller must pass the offset
// at which it will be written. For example, P with one 4-byte integer at offset 27 has a 12-byte
// header and a 7-byte body and ends at 46.
std::string Encode(const BinaryNode& node, size_t offset) {
  std::string body = std::string(1, static_cast<char>(node.name.size())) + node.name + node.properties;
  // The first child starts behind this record's header, name and properties; each further one
  // starts where the last ended.
  size_t at = offset + 12 + body.size();
  for (const BinaryNode& child : node.children) {
    const std::string encoded = Encode(child, at);
    body += encoded;
    at += encoded.size();
  }
  // A list of children is closed by an empty record: 12 header bytes and a name length of zero.
  if (!node.children.empty()) body += std::string(13, '\0');
  // Taken after the children and their closing record, because the end has to cover them.
  const uint32_t end = static_cast<uint32_t>(offset + 12 + body.size());
  return Bytes(end) + Bytes(node.count) + Bytes(static_cast<uint32_t>(node.properties.size())) + body;
}

std::string BinaryFile(const std::vector<BinaryNode>& nodes) {
  // The length is given because the literal contains zero bytes, at the first of which a plain C
  // string would end.
  std::string file("Kaydara FBX Binary  \0\x1a\0", 23);
  // This version goes with the 4-byte header numbers Encode writes; from 7500 on the format uses
  // 8-byte ones.
  file += Bytes(uint32_t{7400});
  for (const BinaryNode& node : nodes) file += Encode(node, file.size());
  return file + std::string(13, '\0');
}

TEST(FbxFileCheck, RefusesWhatAssimpWouldNotSurvive) {
  std::string deepText;
  // The scopes are never closed; the error expected is the one for depth, so the depth has to be
  // noticed first.
  for (int i = 0; i < 100; ++i) deepText += "N: {\n";
  BinaryNode deepBinary{"N"};
  // Wraps the innermost node 99 times, which makes 100 levels.
  for (int i = 0; i < 99; ++i) deepBinary = BinaryNode{"N", "", 0, {deepBinary}};

  std::string emptyKeys = Text("column.fbx");
  const size_t keys = emptyKeys.find("KeyTime: *2 {");
  ASSERT_NE(keys, std::string::npos);
  // Replaces the whole block, count and data together, so that the array is consistent and merely
  // empty.
  emptyKeys.replace(keys, emptyKeys.find('}', keys) + 1 - keys, "KeyTime: *0 {\n\t\t\ta: \n\t\t}");

  // Assimp walks the node tree by recursion, once per path from the root.
  std::string cycle = Text("seam.fbx");
  const std::string child = "C: \"OO\", 1001, 0";
  ASSERT_NE(cycle.find(child), std::string::npos);
  // Puts node 1001 below itself while its connection to the root stays, so the smallest possible
  // cycle is reachable from the root.
  cycle.insert(cycle.find(child), "C: \"OO\", 1001, 1001\n");
  std::string chain = "; FBX\nObjects: {\n", layers = chain;
  // 600 nodes, each connected below the one before, go too deep. The 60 of the layers reach just
  // 30 levels, so there the number of paths is what gets refused.
  for (int i = 1; i <= 600; ++i) chain += "Model: " + std::to_string(i) + ", \"Model::N\", \"Null\" {\n}\n";
  for (int i = 1; i <= 60; ++i) layers += "Model: " + std::to_string(i) + ", \"Model::N\", \"Null\" {\n}\n";
  chain += "}\nConnections: {\n\tC: \"OO\", 1, 0\n";
  layers += "}\nConnections: {\n\tC: \"OO\", 1, 0\n\tC: \"OO\", 2, 0\n";
  for (int i = 2; i <= 600; ++i) chain += "\tC: \"OO\", " + std::to_string(i) + ", " + std::to_string(i - 1) + "\n";
  // Thirty layers of two, each node below both of the layer above: 2^30 paths.
  for (int i = 3; i <= 60; ++i) {
    // The first node of the layer above: 3 and 4 both give 1, so their parents are 1 and 2; 5 and
    // 6 give 3.
    const int above = (i - 1) / 2 * 2 - 1;
    for (const int parent : {above, above + 1}) {
      layers += "\tC: \"OO\", " + std::to_string(i) + ", " + std::to_string(parent) + "\n";
    }
  }
  chain += "}\n";
  layers += "}\n";
  const auto model = [](int64_t id) {
    return BinaryNode{"Model", "L" + Bytes(id) + "S" + Bytes(uint32_t{1}) + "N", 2};
  };
  const auto connection = [](int64_t from, int64_t to) {
    return BinaryNode{"C", "S" + Bytes(uint32_t{2}) + "OO" + "L" + Bytes(from) + "L" + Bytes(to), 3};
  };
  // 5 hangs below the root, 6 below 5, and 5 again below 6: a cycle of two nodes.
  const std::string binaryCycle =
      BinaryFile({{"Objects", "", 0, {model(5), model(6)}},
                  {"Connections", "", 0, {connection(5, 0), connection(6, 5), connection(5, 6)}}});

  // A transform's curve under another property than its axes.
  std::string offAxis = Text("column.fbx");
  const std::string axis = "1018, 1017, \"d|X\"";
  ASSERT_NE(offAxis.find(axis), std::string::npos);
  offAxis.replace(offAxis.find(axis), axis.size(), "1018, 1017, \"d|W\"");

  // Assimp fills turns over 180 degrees with keys 179 degrees apart.
  const std::string column = Text("column.fbx");
  const std::string turn = "a: 0,73897852800\n\t\t}\n\t\tKeyValueFloat: *2 {\n\t\t\ta: 0,90";
  ASSERT_NE(column.find(turn), std::string::npos);
  // Puts other key times and values in place of the 0 to 90 degree turn. Both lists need two
  // entries, because the *2 counts around them stay.
  const auto turning = [&](const std::string& keys, const std::string& values) {
    std::string text = column;
    text.replace(text.find(turn), turn.size(), "a: " + keys + "\n\t\t}\n\t\tKeyValueFloat: *2 {\n\t\t\ta: " + values);
    return text;
  };
  // A curve with two keys 1000 time units apart. Encoding 0 takes the float values as raw bytes,
  // encoding 1 as zlib data.
  const auto binaryCurve = [](const std::string& values, uint32_t encoding) {
    const std::string times = Bytes(int64_t{0}) + Bytes(int64_t{1000});
    return BinaryFile(
        {{"Objects",
          "",
          0,
          {{"AnimationCurve",
            "L" + Bytes(int64_t{7}),
            1,
            {{"KeyTime", Array('l', 2, 0, times), 1}, {"KeyValueFloat", Array('f', 2, encoding, values), 1}}}}}});
  };
  std::string packed(64, '\0');
  // Goes in as the room available and comes back as the length written, to which the buffer is
  // then cut.
  uLongf packedSize = static_cast<uLongf>(packed.size());
  const std::string farApart = Bytes(0.0f) + Bytes(1e6f);
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(farApart.data()),
           static_cast<uLong>(farApart.size()));
  packed.resize(packedSize);

  // Material indices Assimp would keep as read, one per polygon or not.
  std::string directSlots = Text("crate.fbx");
  const std::string slots = "\"IndexToDirect\"\n\t\t\tMaterials";
  ASSERT_NE(directSlots.find(slots), std::string::npos);
  directSlots.replace(directSlots.find(slots), slots.size(), "\"Direct\"\n\t\t\tMaterials");

  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // The expected messages name the check that must fire. The raw array claims 2^30 doubles but
  // brings 8 bytes, and the compressed one claims 2^28 from 4 bytes. The record past the end would
  // finish at 46, but its file is cut to 42. The value of 20000000 uses the slow key times, so it
  // is refused for its size and not its speed.
  const Case cases[] = {
      {"material layer by polygon, direct", directSlots,
       "Bad FBX file: material layer of a mapping Assimp cannot read"},
      {"text turn too fast", turning("0,1000", "0,5000000"),
       "Bad FBX file: animation curve turns too fast between keys"},
      {"text value too large", turning("0,73897852800", "0,20000000"),
       "Bad FBX file: animation curve value out of range"},
      {"binary turn too fast", binaryCurve(farApart, 0), "Bad FBX file: animation curve turns too fast between keys"},
      {"packed turn too fast", binaryCurve(packed, 1), "Bad FBX file: animation curve turns too fast between keys"},
      {"curve off its axes", offAxis, "Bad FBX file: animation curve of a transform off its axes"},
      {"text cycle", cycle, "Bad FBX file: nodes connected in a cycle"},
      {"text chain", chain, "Bad FBX file: nodes nested too deeply"},
      {"text layers", layers, "Bad FBX file: too many nodes"},
      {"binary cycle", binaryCycle, "Bad FBX file: nodes connected in a cycle"},
      {"deep text", deepText, "Bad FBX file: scopes nested too deeply"},
      {"huge text array", "; FBX\nVertices: *4294967295 {\n a: 1\n}\n", "Bad FBX file: array larger than the file"},
      {"text curve without keys", emptyKeys, "Bad FBX file: animation curve without keys"},
      {"deep binary", BinaryFile({deepBinary}), "Bad FBX file: nodes nested too deeply"},
      {"raw array of the wrong size", BinaryFile({{"Vertices", Array('d', 1u << 30, 0, Bytes(1.0)), 1}}),
       "Bad FBX file: array size does not match its elements"},
      {"compressed array claiming too much", BinaryFile({{"Vertices", Array('d', 1u << 28, 1, "xxxx"), 1}}),
       "Bad FBX file: compressed array claims too many elements"},
      {"binary curve without keys", BinaryFile({{"KeyTime", Array('l', 0, 0, ""), 1}}),
       "Bad FBX file: animation curve without keys"},
      {"unknown property", BinaryFile({{"P", "Z", 1}}), "Bad FBX file: unknown property type"},
      {"record past the end", BinaryFile({{"P", "I" + Bytes(7), 1}}).substr(0, 42),
       "Bad FBX file: node record ends outside its parent"},
      {"string past its record", BinaryFile({{"P", "S" + Bytes(uint32_t{1000}) + "ab", 1}}),
       "Bad FBX file: string runs past its record"},
      {"truncated header", std::string("Kaydara FBX Binary  \0\x1a", 22), "Bad FBX file: truncated binary FBX header"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImportError(c.bytes), c.error) << c.name;
}

TEST(FbxFileCheck, PassesWellFormedFilesOnToAssimp) {
  // A curve that turns far, but slowly enough.
  std::string turning = Text("column.fbx");
  // The same 5000000 degrees are refused above when the keys are 1000 units apart; here they keep
  // the file's much longer interval. At 179 degrees a key that is about 27933 keys.
  const std::string turn = "KeyValueFloat: *2 {\n\t\t\ta: 0,90";
  turning.replace(turning.find(turn), turn.size(), "KeyValueFloat: *2 {\n\t\t\ta: 0,5000000");
  const FbxTest::Registration registration("memory:turning.fbx", turning);
  auto column = Import("memory:turning.fbx");
  EXPECT_TRUE(column->ok) << column->error;

  // Sound structure, but no FBX document: Assimp's own error.
  BinaryNode header{"FBXHeaderExtension", "", 0, {{"FBXVersion", "I" + Bytes(7400), 1}}};
  const std::string error =
      ImportError(BinaryFile({header, {"Vertices", Array('d', 2, 0, Bytes(1.0) + Bytes(2.0)), 1}}));
  // The file checks begin their messages with this text, so its absence shows that the error came
  // from a later stage.
  EXPECT_EQ(error.find("Bad FBX file"), std::string::npos) << error;
  EXPECT_FALSE(error.empty());
}

}  // namespace
