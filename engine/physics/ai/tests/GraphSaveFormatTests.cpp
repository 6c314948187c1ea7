// save_data and load_data through the engine's Lua state: the byte layout,
// round trips, crafted streams and hostile texts.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include "AiGraphTestSupport.h"
#include "AllocationTracking.h"
#include "ZlibBomb.h"

namespace {

using AiGraphTest::Bytes;
using AiGraphTest::Decode;
using AiGraphTest::Encode;
using AiGraphTest::GraphLua;
using AiGraphTest::Writer;

// The defaults describe the node of ExampleBytes. The key under which a chunk files the node is
// stored apart from the number inside the node's id, so a test can make the two disagree.
struct NodeFields {
  std::uint32_t key = 1;
  std::int32_t chunk_x = 1, chunk_y = 2;
  std::uint32_t node = 1;
  float x = 1, y = 2, z = 3, w = 4;
};

// Eight fields of four bytes make 32 bytes: the key, the id's three parts, then the position.
Bytes NodeRecord(const NodeFields& n = {}) {
  return Writer().U32(n.key).I32(n.chunk_x).I32(n.chunk_y).U32(n.node).F32(n.x).F32(n.y).F32(n.z).F32(n.w).bytes;
}

struct Id {
  std::int32_t x, y;
  std::uint32_t node;
};

// Seven fields of four bytes make 28 bytes. Unlike a node record it starts with no key; the two
// ids tell connections apart.
Bytes Connection(const Id& first, const Id& second, std::uint32_t value) {
  return Writer()
      .I32(first.x)
      .I32(first.y)
      .U32(first.node)
      .I32(second.x)
      .I32(second.y)
      .U32(second.node)
      .U32(value)
      .bytes;
}

// Between nodes of chunk (1, 2).
Bytes ConnectionRecord(std::uint32_t firstNode, std::uint32_t secondNode, std::uint32_t value) {
  return Connection({1, 2, firstNode}, {1, 2, secondNode}, value);
}

// The search resumes one byte after each match, so overlapping matches count as well. The part
// must not be empty, since an empty one matches at every position.
std::size_t Count(const Bytes& bytes, const Bytes& part) {
  std::size_t count = 0;
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), part.begin(), part.end())) != bytes.end(); ++at) {
    ++count;
  }
  return count;
}

// A chunk record with key 1 at (1, 2): the given node records and
// connection records, each given whole.
Bytes ChunkRecord(std::uint32_t next, const std::vector<Bytes>& nodes, const std::vector<Bytes>& sources = {},
                  const std::vector<Bytes>& destinations = {}) {
  Writer w;
  // The first 1 is the key within the row, and the following 1 and 2 are the coordinates the chunk
  // stores for itself. With the three counts the fixed fields take 28 bytes, which is the whole
  // record of an empty chunk.
  w.I32(1).I32(1).I32(2).U32(next).U32(static_cast<std::uint32_t>(nodes.size()));
  for (const Bytes& node : nodes) w.Record(node);
  // Source connections come before destination connections, and each count is written even when it
  // is zero.
  w.U32(static_cast<std::uint32_t>(sources.size()));
  for (const Bytes& c : sources) w.Record(c);
  w.U32(static_cast<std::uint32_t>(destinations.size()));
  for (const Bytes& c : destinations) w.Record(c);
  return w.bytes;
}

// A row gathers the chunks that share one y, so each chunk inside needs only its x as key. Without
// chunks the record is 8 bytes long.
Bytes RowRecord(std::int32_t y, const std::vector<Bytes>& chunks) {
  Writer w;
  w.I32(y).U32(static_cast<std::uint32_t>(chunks.size()));
  for (const Bytes& chunk : chunks) w.Record(chunk);
  return w.bytes;
}

Bytes GraphBytes(const std::vector<Bytes>& rows) {
  Writer w;
  w.U32(static_cast<std::uint32_t>(rows.size()));
  for (const Bytes& row : rows) w.Record(row);
  return w.bytes;
}

// Works on its own copy, so the caller's bytes can be cut again at another size. A size above the
// current one would add zeros instead.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The one-chunk, one-node graph of create_chunk(1, 2) and a node at
// (1, 2, 3, 4).
Bytes ExampleBytes() { return GraphBytes({RowRecord(2, {ChunkRecord(2, {NodeRecord()})})}); }

// g is local to the chunk, so a test appends its return statement to this text instead of running
// a second chunk.
const char* const kExampleGraph =
    "local g = ai_graph.Graph()\n"
    "g:create_chunk(1, 2):create_node().position = math.Vector(1, 2, 3, 4)\n";

TEST_F(GraphLua, SavedBytes) {
  // The empty graph's four bytes reach the compression library, which
  // widens blocks below 32 bytes with zeros.
  const std::string empty = Result("return ai_graph.Graph():save_data()");
  // The first four zeros are a row count of 0; the other 28 are leftovers that loading has to
  // ignore.
  EXPECT_EQ(Decode(empty), Bytes(32, 0));
  const Bytes stream = AiGraphTest::Compressed(empty);
  ASSERT_GE(stream.size(), 2u);
  // The two header bytes of a zlib stream, read as 0x78DA = 30938, must be a multiple of 31, and
  // 998 * 31 is just that.
  EXPECT_EQ(stream[0], 0x78);
  EXPECT_EQ(stream[1], 0xDA);  // level 9
  EXPECT_EQ(empty.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
            std::string::npos);
  SetText("text", empty);
  EXPECT_EQ(Result("local g = ai_graph.Graph.load_data(text)\n"
                   "return tostring(g:get_chunk(0, 0).valid) .. '[' .. g:debug_print() .. ']'"),
            "false[]");

  const Bytes example = Decode(Result(std::string(kExampleGraph) + "return g:save_data()"));
  // The sizes nest: a chunk of 28 fixed bytes, an 8-byte size and a 32-byte node makes 68; a row
  // of 8 + 8 + 68 makes 84; the graph is 4 + 8 + 84 = 96.
  ASSERT_EQ(example.size(), 96u);
  EXPECT_EQ(example, ExampleBytes());
  // The same bytes written out by hand, so that a mistake shared by the engine and the record
  // builders above would still show.
  const Bytes expected = {1, 0, 0,    0,    84, 0, 0, 0,    0, 0, 0,    0,    2, 0, 0,    0,
                          1, 0, 0,    0,    68, 0, 0, 0,    0, 0, 0,    0,  // row, chunk sizes
                          1, 0, 0,    0,    1,  0, 0, 0,    2, 0, 0,    0,    2, 0, 0,    0,
                          1, 0, 0,    0,    32, 0, 0, 0,    0, 0, 0,    0,                       // chunk fields
                          1, 0, 0,    0,    1,  0, 0, 0,    2, 0, 0,    0,    1, 0, 0,    0,     // node key, id
                          0, 0, 0x80, 0x3F, 0,  0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40,  // position
                          0, 0, 0,    0,    0,  0, 0, 0};
  EXPECT_EQ(example, expected);
}

// The keys cover negative coordinates, two chunks in the row with y = -2, and both ends of the
// 32-bit range. Chunk number i gets 3 * i nodes, so each chunk has a different next number.
TEST_F(GraphLua, RoundTripKeepsChunksNodesAndNumbers) {
  // Walks the chunks it is told of; node lines sorted, so map order does not
  // matter. The next node number shows as the id a new node would get.
  ASSERT_EQ(Run(R"lua(
    function describe(g, keys)
      local lines = {}
      for _, k in ipairs(keys) do
        local c = g:get_chunk(k[1], k[2])
        local nodes = {}
        for n in c.nodes do
          local p = n.position
          nodes[#nodes + 1] = string.format('%d:%d,%d,%d@%g,%g,%g,%g', n.id.node, n.id.chunk_x, n.id.chunk_y,
                                            n.id.node, p.x, p.y, p.z, p.w)
        end
        table.sort(nodes)
        lines[#lines + 1] = string.format('(%d,%d) %s', k[1], k[2], table.concat(nodes, ' '))
      end
      return table.concat(lines, '\n')
    end
    function next_numbers(g, keys)
      local numbers = {}
      for _, k in ipairs(keys) do
        local _, id = g:get_chunk(k[1], k[2]):create_node()
        numbers[#numbers + 1] = id.node
      end
      return table.concat(numbers, ',')
    end
    keys = {{-3, -2}, {5, -2}, {0, 7}, {-1, 0}, {-2147483648, 2147483647}}
    g = ai_graph.Graph()
    for i, k in ipairs(keys) do
      local c = g:create_chunk(k[1], k[2])
      for j = 1, i * 3 do
        local n = c:create_node()
        n.position = math.Vector(-j * 1.5, i * 0.25, -1e-3 * j, j - i)
      end
    end
    loaded = ai_graph.Graph.load_data(g:save_data())
  )lua"),
            "");
  // describe has to run on both graphs before next_numbers does, because next_numbers adds a node
  // to every chunk.
  const std::string original = Result("return describe(g, keys)");
  EXPECT_EQ(Result("return describe(loaded, keys)"), original);
  // Comparing two descriptions would not notice if both were wrong alike, so one node is checked
  // against known numbers. For i = 5 and j = 1 the position is -1.5, 5 * 0.25 = 1.25, -0.001 and 1
  // - 5 = -4.
  EXPECT_NE(original.find(" 1:-2147483648,2147483647,1@-1.5,1.25,-0.001,-4"), std::string::npos) << original;
  // With 3, 6, 9, 12 and 15 nodes in the chunks, the next numbers are one higher.
  EXPECT_EQ(Result("return next_numbers(loaded, keys)"), "4,7,10,13,16");
  EXPECT_EQ(Result("return next_numbers(g, keys)"), "4,7,10,13,16");
  // A chunk that was never created stays missing.
  EXPECT_EQ(Result("return tostring(loaded:get_chunk(-3, 7).valid)"), "false");
}

// Each block loads a stream put together by hand and then looks at the result through Lua or by
// saving it again. The global text is set anew for each stream.
TEST_F(GraphLua, CraftedStreams) {
  // Connections: no Lua class describes them; the repeated pair keeps its
  // first value, which a resave writes.
  const Bytes connections = GraphBytes(
      {RowRecord(2, {ChunkRecord(2, {NodeRecord()}, {ConnectionRecord(1, 2, 7), ConnectionRecord(1, 2, 9)})})});
  SetText("text", Encode(connections));
  ASSERT_EQ(Run("g = ai_graph.Graph.load_data(text)"), "");
  // The set itself can be read; the error comes when the walk has to hand its first connection to
  // Lua.
  const std::string error = Run("for c in g:get_chunk(1, 2).source_connections do end");
  EXPECT_NE(error.find("Trying to use unregistered class"), std::string::npos) << error;
  // This set is empty, so its walk ends without meeting the unregistered class.
  EXPECT_EQ(Result("local n = 0 for c in g:get_chunk(1, 2).destination_connections do n = n + 1 end return n"), "0");
  EXPECT_EQ(Decode(Result("return g:save_data()")),
            GraphBytes({RowRecord(2, {ChunkRecord(2, {NodeRecord()}, {ConnectionRecord(1, 2, 7)})})}));

  // A next node number that already names a node: create_node hands that
  // node out again, its position kept and its id rewritten.
  NodeFields taken;
  // The node is filed under key 3 while its id names node 60 of chunk (40, 50). Only the key
  // matters when create_node looks up the next number, 3.
  taken.key = 3;
  taken.chunk_x = 40;
  taken.chunk_y = 50;
  taken.node = 60;
  taken.x = 9;
  SetText("text", Encode(GraphBytes({RowRecord(2, {ChunkRecord(3, {NodeRecord(), NodeRecord(taken)})})})));
  // The 9 is the stored x, which shows that the old node came back and not a fresh one at the
  // origin. The counter still moves on, so the call after it gets 4.
  EXPECT_EQ(Result("local c = ai_graph.Graph.load_data(text):get_chunk(1, 2)\n"
                   "local n, id = c:create_node()\n"
                   "local _, after = c:create_node()\n"
                   "return string.format('%g %d,%d,%d %d,%d,%d %d', n.position.x, n.id.chunk_x, n.id.chunk_y,\n"
                   "  n.id.node, id.chunk_x, id.chunk_y, id.node, after.node)"),
            "9 1,2,3 1,2,3 4");

  // A chunk whose stored x and y differ from its key: ids and owns follow
  // the stored ones until create_chunk sets them to the keys again, keeping
  // the nodes.
  Writer moved;
  // Filed under key 1 in row 2, but storing (5, 6) as its own coordinates; next number 2, one node
  // and no connections.
  moved.I32(1).I32(5).I32(6).U32(2).U32(1).Record(NodeRecord()).U32(0).U32(0);
  SetText("text", Encode(GraphBytes({RowRecord(2, {moved.bytes})})));
  // The first new node is numbered (5, 6, 2). After create_chunk the same chunk hands out (1, 2,
  // 3): the coordinates are set back while the counter and the nodes carry on.
  EXPECT_EQ(Result("local g = ai_graph.Graph.load_data(text)\n"
                   "local _, before = g:get_chunk(1, 2):create_node()\n"
                   "local owned = g:get_chunk(1, 2):owns(ai_graph.GraphId(5, 6, 1))\n"
                   "local _, after = g:create_chunk(1, 2):create_node()\n"
                   "return string.format('%d,%d,%d %s %d,%d,%d %s', before.chunk_x, before.chunk_y, before.node,\n"
                   "  tostring(owned), after.chunk_x, after.chunk_y, after.node,\n"
                   "  tostring(g:get_chunk(1, 2):owns(ai_graph.GraphId(1, 2, 1))))"),
            "5,6,2 true 1,2,3 true");

  // Characters outside the alphabet count as zero bits, as "A" does.
  std::string text = Result(std::string(kExampleGraph) + "return g:save_data()");
  // Without an "A" in the text the replacement would change nothing and the check would prove
  // nothing.
  ASSERT_NE(text.find('A'), std::string::npos);
  std::replace(text.begin(), text.end(), 'A', '*');
  SetText("text", text);
  EXPECT_EQ(Result("return ai_graph.Graph.load_data(text):debug_print()"),
            "Chunk @ 16, 32\nNodes:\n  Node #1 @ < 1, 2, 3, 4 >\n");

  // Leftovers after the last row and inside every kind of record.
  const Bytes extra = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // Built from the inside out: each record gets its extra bytes before the next one wraps it, so
  // the size in front counts them and the reader has to skip them by that size.
  Bytes node = NodeRecord();
  node.insert(node.end(), extra.begin(), extra.end());
  Bytes connection = ConnectionRecord(1, 1, 5);
  connection.insert(connection.end(), extra.begin(), extra.end());
  Bytes chunkRecord = ChunkRecord(2, {node}, {}, {connection});
  chunkRecord.insert(chunkRecord.end(), extra.begin(), extra.end());
  Bytes row = RowRecord(2, {chunkRecord});
  row.insert(row.end(), extra.begin(), extra.end());
  Bytes whole = GraphBytes({row});
  whole.insert(whole.end(), extra.begin(), extra.end());
  SetText("text", Encode(whole));
  EXPECT_EQ(Result("return ai_graph.Graph.load_data(text):debug_print()"),
            "Chunk @ 16, 32\nNodes:\n  Node #1 @ < 1, 2, 3, 4 >\n");
  // A resave drops the leftovers of all five levels. What remains is the 96-byte example and one
  // connection, 8 bytes of size and 28 of fields.
  EXPECT_EQ(Decode(Result("return ai_graph.Graph.load_data(text):save_data()")).size(), 96u + 36u);

  // A repeated row replaces the first one's chunks; a repeated chunk its
  // nodes.
  NodeFields second;
  // Key 8 differs from the first record's key 1, so merging the repeated chunks instead of
  // replacing would leave two nodes. The next number 9 comes from the second row; the replaced
  // chunk had 2.
  second.key = 8;
  SetText("text",
          Encode(GraphBytes({RowRecord(2, {ChunkRecord(2, {NodeRecord()})}),
                             RowRecord(2, {ChunkRecord(9, {NodeRecord()}), ChunkRecord(9, {NodeRecord(second)})})})));
  EXPECT_EQ(Result("local c = ai_graph.Graph.load_data(text):get_chunk(1, 2)\n"
                   "local keys = {} for n in c.nodes do keys[#keys + 1] = n.id.node end\n"
                   "local _, id = c:create_node()\n"
                   "return #keys .. ' ' .. id.node"),
            "1 9");
}

// Reads character by character without skipping white space, so a line break at the end of the
// file would reach load_data. The path is relative, so the tests must run from the directory that
// holds data. A missing file records a failure and gives an empty text.
std::string Fixture(const std::string& name) {
  std::ifstream file("data/" + name);
  EXPECT_TRUE(file) << name;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(GraphLua, StoredTextsKeepLoading) {
  // Saved by an earlier build, as a level file keeps it.
  SetText("text", Fixture("three_chunks.txt"));
  ASSERT_EQ(Run("g = ai_graph.Graph.load_data(text)"), "");
  struct Case {
    const char* chunk;
    const char* expected;  // nodes sorted by number, then the next number
  };
  const Case cases[] = {
      {"0, 0", "1@4,0.5,2,0 2@8,0.5,4,0 3@12,0.5,6,0 next 4"},
      {"-1, 0", "1@-20,0,8,1 next 2"},
      {"3, -2", "1@0,0,0,0 2@50,-1.25,-20,0 next 3"},
  };
  for (const Case& c : cases) {
    // The nodes are listed before create_node adds one, which would otherwise appear in the list.
    // They are sorted as text, which matches the order of their numbers only while these stay
    // below 10.
    EXPECT_EQ(Result(std::string("local c = g:get_chunk(") + c.chunk +
                     ")\n"
                     "local nodes = {}\n"
                     "for n in c.nodes do\n"
                     "  local p = n.position\n"
                     "  assert(c:owns(n.id))\n"
                     "  nodes[#nodes + 1] = string.format('%d@%g,%g,%g,%g', n.id.node, p.x, p.y, p.z, p.w)\n"
                     "end\n"
                     "table.sort(nodes)\n"
                     "local _, id = c:create_node()\n"
                     "return table.concat(nodes, ' ') .. ' next ' .. id.node"),
              c.expected)
        << c.chunk;
  }

  // Crafted: connections between two chunks, a repeated pair, a next node
  // number that names a node, and leftovers inside records and at the end.
  SetText("text", Fixture("connections.txt"));
  ASSERT_EQ(Run("g = ai_graph.Graph.load_data(text)"), "");
  // The 5 belongs to the stored node 2, which the next number names, so that node is handed out
  // again. The call also moves the counter to 3, and the save below keeps that.
  EXPECT_EQ(Result("local n, id = g:get_chunk(1, 2):create_node()\n"
                   "return string.format('%g %d', n.position.x, id.node)"),
            "5 2");
  // Each set holds one connection, written with the first of its values.
  const std::string resaved = Result("return g:save_data()");
  // The expected size adds up to 356 bytes: 4 for the row count, 16 for the one row's size and
  // fields, 188 for the chunk with two nodes and 148 for the one with a single node. Each node
  // takes 8 + 32 bytes and each connection 8 + 28.
  const Bytes bytes = Decode(resaved);
  // The size in front is part of the pattern, so only a connection record of exactly 28 bytes can
  // match.
  const Bytes there = Writer().Record(Connection({1, 2, 1}, {2, 2, 1}, 7)).bytes;
  const Bytes back = Writer().Record(Connection({2, 2, 1}, {1, 2, 2}, 3)).bytes;
  // Two chunks with two sets of one connection each hold four records, and these are the two
  // connections, each written twice.
  EXPECT_EQ(Count(bytes, there), 2u);
  EXPECT_EQ(Count(bytes, back), 2u);
  EXPECT_EQ(Count(bytes, Writer().Record(Connection({1, 2, 1}, {2, 2, 1}, 9)).bytes), 0u);
  // Two chunks of two and one nodes and two connections each, nothing left over.
  EXPECT_EQ(bytes.size(), 4u + 8 + 8 + (8 + 28 + 2 * 40 + 2 * 36) + (8 + 28 + 40 + 2 * 36));
  SetText("text", resaved);
  EXPECT_EQ(Result("local _, id = ai_graph.Graph.load_data(text):get_chunk(1, 2):create_node() return id.node"), "3");
}

TEST_F(GraphLua, HostileTextsAreLuaErrors) {
  const Bytes example = ExampleBytes();
  const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // Encode calls zlib directly, which adds no padding, so short streams keep their exact length.
  // In the size case the 85 announced bytes are followed by one empty row of 8. The node cut to 28
  // bytes lacks only its last coordinate.
  std::vector<Case> cases = {
      {"length 5", "AAAAA", "Invalid Base64 string"},
      {"empty text", "", "HRESULTException"},
      {"not zlib", "bm90IGEgemxpYiBzdHJlYW0gYXQgYWxs", "HRESULTException"},
      {"size past the end", Encode(Writer().U32(1).U64(85).Append(RowRecord(2, {})).bytes),
       "a row record of 85 bytes with only 8 left"},
      {"row count past the records", Encode(Writer().U32(3).Record(RowRecord(2, {})).bytes),
       "3 row records are announced but only 1 are present"},
      {"chunk count past the records", Encode(GraphBytes({Writer().I32(0).U32(2).Record(ChunkRecord(1, {})).bytes})),
       "2 chunk records are announced but only 1 are present"},
      {"node record short of its position",
       Encode(GraphBytes({RowRecord(2, {ChunkRecord(2, {Cut(NodeRecord(), 28)})})})),
       "the node record ends inside its fields"},
  };
  const std::string zlib = AiGraphTest::Encode(example);
  {
    // The stream is cut before it is encoded, so the Base64 is well formed and the failure comes
    // from inflating it.
    const Bytes stream = AiGraphTest::Compressed(zlib);
    cases.push_back({"truncated zlib", AiGraphTest::Base64(Cut(stream, stream.size() / 2)), "HRESULTException"});
  }
  // Counts of 2^32 - 1 with nothing behind them, at every level.
  cases.push_back({"row count 2^32-1", Encode(Writer().U32(huge).bytes), "4294967295 row records"});
  cases.push_back({"chunk count 2^32-1", Encode(GraphBytes({Writer().I32(0).U32(huge).bytes})), "4294967295 chunk"});
  // The chunk's key, coordinates and next number are all present, so reading gets as far as the
  // node count. The case after it adds a node count of 0 to reach the source connection count.
  cases.push_back({"node count 2^32-1",
                   Encode(GraphBytes({RowRecord(0, {Writer().I32(0).I32(0).I32(0).U32(1).U32(huge).bytes})})),
                   "4294967295 node records"});
  cases.push_back({"connection count 2^32-1",
                   Encode(GraphBytes({RowRecord(0, {Writer().I32(0).I32(0).I32(0).U32(1).U32(0).U32(huge).bytes})})),
                   "4294967295 source connection records"});
  // Every record cut at every byte, the enclosing sizes kept true.
  const Bytes node = NodeRecord();
  // The chunk holds one record of every kind, so the cuts below pass through each part of the
  // format. The sizes are 32 for the node, 28 for the connection, 140 for the chunk, 156 for the
  // row and 168 for the graph.
  const Bytes connection = ConnectionRecord(1, 2, 7);
  const Bytes chunk = ChunkRecord(2, {node}, {connection}, {connection});
  const Bytes row = RowRecord(2, {chunk});
  const Bytes whole = GraphBytes({row});
  for (std::size_t n = 0; n < node.size(); ++n) {
    cases.push_back({"node cut at " + std::to_string(n),
                     Encode(GraphBytes({RowRecord(2, {ChunkRecord(2, {Cut(node, n)}, {connection}, {connection})})})),
                     "Invalid AI graph data: "});
  }
  // A connection has nothing but fixed fields, so the full message is the same for every cut. The
  // two lists differ in the name they report.
  for (std::size_t n = 0; n < connection.size(); ++n) {
    cases.push_back({"source connection cut at " + std::to_string(n),
                     Encode(GraphBytes({RowRecord(2, {ChunkRecord(2, {node}, {Cut(connection, n)}, {connection})})})),
                     "Invalid AI graph data: the source connection record ends inside its fields"});
    cases.push_back({"destination connection cut at " + std::to_string(n),
                     Encode(GraphBytes({RowRecord(2, {ChunkRecord(2, {node}, {connection}, {Cut(connection, n)})})})),
                     "Invalid AI graph data: the destination connection record ends inside its fields"});
  }
  // A cut can fall in the fields, in a count or in a record's size, so only the common start of
  // the message is expected.
  for (std::size_t n = 0; n < chunk.size(); ++n) {
    cases.push_back({"chunk cut at " + std::to_string(n), Encode(GraphBytes({RowRecord(2, {Cut(chunk, n)})})),
                     "Invalid AI graph data: "});
  }
  for (std::size_t n = 0; n < row.size(); ++n) {
    cases.push_back({"row cut at " + std::to_string(n), Encode(GraphBytes({Cut(row, n)})), "Invalid AI graph data: "});
  }
  // At n = 0 the stream inflates to nothing, which is too short even for the row count and must
  // not pass as an empty graph.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    cases.push_back({"graph cut at " + std::to_string(n), Encode(Cut(whole, n)), "Invalid AI graph data: "});
  }

  // Reset after the list is built, so that building it does not count. The limit checked after the
  // loop is 1 MiB, far below what reserving room for 4294967295 records would take.
  AllocationTracking::Reset();
  for (const Case& c : cases) {
    SetText("text", c.text);
    const std::string error = Run("local g = ai_graph.Graph.load_data(text)");
    // A text that loaded without an error gives an empty string here and fails the search.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  // No count was trusted for an allocation.
  EXPECT_LT(AllocationTracking::Largest(), std::size_t{1} << 20);
  // The state goes on working.
  EXPECT_EQ(Result(std::string(kExampleGraph) + "return ai_graph.Graph.load_data(g:save_data()):debug_print()"),
            "Chunk @ 16, 32\nNodes:\n  Node #1 @ < 1, 2, 3, 4 >\n");
}

TEST_F(GraphLua, DecompressedDataIsBoundedAtSixtyFourMebibytes) {
  // Zeros read as an empty graph and its leftovers.
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  struct Case {
    const char* name;
    std::uint32_t chunkSize, chunks;
    const char* result;
  };
  // 13421773 * 5 = 67108865 is one byte above the limit of 67108864, and 2^20 * 64 meets it
  // exactly. The expected "false" is the valid field of chunk (0, 0), since a row count of zero
  // gives a graph without chunks.
  const Case cases[] = {
      {"exactly the limit", 1u << 20, 64, "false"},
      {"one byte more", 13421773, 5, "Invalid AI graph data: it inflates to more than 67108864 bytes"},
      {"a bomb of a gibibyte", 1u << 20, 1024, "Invalid AI graph data: it inflates to more than 67108864 bytes"},
  };
  for (const Case& c : cases) {
    // Checks the table itself: a case may expect "false" only if its size is within the limit. The
    // product is formed in 64 bits so that it cannot wrap.
    ASSERT_EQ(std::uint64_t{c.chunkSize} * c.chunks > kLimit, c.result[0] != 'f') << c.name;
    // The compressed text is made before the reset, so only loading it is measured.
    SetText("text", AiGraphTest::Base64(ZlibBomb(c.chunkSize, c.chunks)));
    AllocationTracking::Reset();
    // pcall turns a refused load into its error text, so both outcomes come back as one result.
    const std::vector<std::string> results = Results(
        "local ok, result = pcall(function() return ai_graph.Graph.load_data(text) end)\n"
        "return ok and tostring(result:get_chunk(0, 0).valid) or result");
    ASSERT_EQ(results.size(), 1u) << c.name;
    EXPECT_NE(results[0].find(c.result), std::string::npos) << c.name << ": " << results[0];
    // Holds for the refused streams too: the output buffer must not grow past the limit in one
    // step before the size is checked, even when a gibibyte is on its way.
    EXPECT_LE(AllocationTracking::Largest(), kLimit) << c.name;
  }
}

}  // namespace
