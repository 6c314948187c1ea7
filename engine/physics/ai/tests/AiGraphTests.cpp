// The "ai_graph" module through the engine's Lua state: chunks, nodes, ids,
// the chunk rule, debug_print, and what scripts keep of a graph.
#include <string>
#include "AiGraphTestSupport.h"

namespace {

using AiGraphTest::GraphLua;

// Each case is a chunk with a graph of its own, so the cases do not depend on their order. Node
// numbers start at 1 and run on within their chunk, and create_node returns both the node and its
// id.
TEST_F(GraphLua, ChunksNodesAndIds) {
  struct Case {
    const char* name;
    const char* chunk;  // returns one text
    const char* expected;
  };
  // In the walk over five nodes the ids add up to 1 + 2 + 3 + 4 + 5 = 15, which shows that no node
  // is skipped or repeated. The empty connection sets can be walked because no element ever has to
  // be turned into a Lua object. Calling c.nodes() directly shows the nil that ends a generic for.
  const Case cases[] = {
      {"a new graph has no chunks and prints nothing",
       "local g = ai_graph.Graph() return tostring(g:get_chunk(0, 0).valid) .. '[' .. g:debug_print() .. ']'",
       "false[]"},
      {"create_chunk twice gives the same chunk, numbering on",
       "local g = ai_graph.Graph()\n"
       "local a = g:create_chunk(2, 3)\n"
       "local n1, id1 = a:create_node()\n"
       "local n2, id2 = g:create_chunk(2, 3):create_node()\n"
       "return string.format('%d,%d,%d %d,%d,%d %s %s %d', id1.chunk_x, id1.chunk_y, id1.node, n2.id.chunk_x,\n"
       "  n2.id.chunk_y, id2.node, tostring(a:owns(id2)), tostring(g:get_chunk(2, 3).valid), n1.id.node)",
       "2,3,1 2,3,2 true true 1"},
      {"an existing chunk keeps its nodes and positions",
       "local g = ai_graph.Graph()\n"
       "local n = g:create_chunk(-4, 9):create_node()\n"
       "n.position = math.Vector(1, 2, 3, 4)\n"
       "local again = g:create_chunk(-4, 9)\n"
       "local p = again:get_node(ai_graph.GraphId(-4, 9, 1)).position\n"
       "local _, id = again:create_node()\n"
       "return p.x .. ' ' .. p.w .. ' ' .. id.node",
       "1 4 2"},
      {"a node starts at the origin",
       "local p = ai_graph.Graph():create_chunk(0, 0):create_node().position\n"
       "return p.x .. p.y .. p.z .. p.w",
       "0000"},
      {"get_node ignores the id's chunk, owns does not",
       "local g = ai_graph.Graph()\n"
       "local here = g:create_chunk(1, 1)\n"
       "here:create_node()\n"
       "local other = ai_graph.GraphId(7, 8, 1)\n"
       "return here:get_node(other).id.chunk_x .. ' ' .. tostring(here:owns(other)) .. ' ' ..\n"
       "  tostring(here:owns(ai_graph.GraphId(1, 1, 1))) .. ' ' .. tostring(here:get_node(ai_graph.GraphId(1, 1, 2)))",
       "1 false true nil"},
      {"a node's id is read-only",
       "local n = ai_graph.Graph():create_chunk(0, 0):create_node()\n"
       "local ok = pcall(function() n.id.node = 5 end)\n"
       "return tostring(ok) .. ' ' .. n.id.node",
       "false 1"},
      {"a generic for walks the nodes",
       "local c = ai_graph.Graph():create_chunk(3, 3)\n"
       "for i = 1, 5 do c:create_node() end\n"
       "local sum, count = 0, 0\n"
       "for n in c.nodes do sum = sum + n.id.node count = count + 1 end\n"
       "return count .. ' ' .. sum",
       "5 15"},
      {"an empty chunk's sets end at once",
       "local c = ai_graph.Graph():create_chunk(0, 0)\n"
       "local count = 0\n"
       "for n in c.nodes do count = count + 1 end\n"
       "for n in c.source_connections do count = count + 1 end\n"
       "for n in c.destination_connections do count = count + 1 end\n"
       "return count .. ' ' .. tostring(c.nodes())",
       "0 nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.chunk), c.expected) << c.name;
}

// A chunk covers 16 units along x and z, and the position's y plays no part. The quotient loses
// its fraction towards zero: -8 / 16 = -0.5 gives 0 and 20 / 16 = 1.25 gives 1, so chunk 0 reaches
// from above -16 to below 16.
TEST_F(GraphLua, ChunkForCoordTruncatesTowardsZeroAndSaturates) {
  struct Case {
    const char* position;
    const char* expected;
  };
  // -16.5 / 16 is about -1.03 and gives -1, where rounding down would give -2. NaN gives 0.
  // 34359738352 is 2147483647 * 16, but in single precision it rounds up to 2^35, whose quotient
  // 2^31 no longer fits and saturates. 34359736320 / 16 = 2147483520 is the largest float below
  // 2^31, so the last row shows that the greatest value that fits is left alone.
  const Case cases[] = {
      {"-8, 5, 20", "0 1"},
      {"-16, 0, -16.5", "-1 -1"},
      {"15.99, 1e9, -15.99", "0 0"},
      {"16, 0, -32", "1 -2"},
      {"0/0, 0, 0/0", "0 0"},
      {"1e30, 0, -1e30", "2147483647 -2147483648"},
      {"1/0, 0, -1/0", "2147483647 -2147483648"},
      {"34359738352, 0, -34359738368", "2147483647 -2147483648"},
      {"34359736320, 0, -34359736320", "2147483520 -2147483520"},
  };
  for (const Case& c : cases) {
    // Both coordinates are formatted into one text inside Lua, so exactly one result must come
    // back.
    const std::vector<std::string> results =
        Results(std::string("local x, y = ai_graph.Graph():get_chunk_for_coord(math.Vector(") + c.position +
                ", 0)) return string.format('%d %d', x, y)");
    ASSERT_EQ(results.size(), 1u) << c.position;
    EXPECT_EQ(results[0], c.expected) << c.position;
  }
}

// The heading shows the chunk's coordinates times 16, not its indices: chunk 1 prints as 16, and
// 77162 * 16 = 1234592 prints as 1.23459e+06. Where the chunk has two nodes, only the line of node
// 2 is picked out, so the order in which nodes are printed does not matter.
TEST_F(GraphLua, DebugPrintTexts) {
  EXPECT_EQ(Result("return ai_graph.Graph():debug_print()"), "");
  EXPECT_EQ(Result("local g = ai_graph.Graph()\n"
                   "g:create_chunk(1, 0):create_node().position = math.Vector(1, 2, 3, 4)\n"
                   "return g:debug_print()"),
            "Chunk @ 16, 0\nNodes:\n  Node #1 @ < 1, 2, 3, 4 >\n");
  // Six significant digits; a chunk with no nodes still has its heading.
  EXPECT_EQ(Result("local g = ai_graph.Graph()\n"
                   "local c = g:create_chunk(-2, 77162)\n"
                   "c:create_node()\n"
                   "local _, id = c:create_node()\n"
                   "c:get_node(id).position = math.Vector(1234567, -0.5, 0.1, 1e-7)\n"
                   "local text = g:debug_print()\n"
                   "return text:match('Chunk @ [^\\n]*\\nNodes:\\n') .. (text:match('  Node #2[^\\n]*\\n') or '')"),
            "Chunk @ -32, 1.23459e+06\nNodes:\n  Node #2 @ < 1.23457e+06, -0.5, 0.1, 1e-07 >\n");
  EXPECT_EQ(Result("local g = ai_graph.Graph() g:create_chunk(0, -1) return g:debug_print()"),
            "Chunk @ 0, -16\nNodes:\n");
}

// get_chunk on a missing chunk returns a view rather than nil. Its valid field can be read, while
// the sets and the methods tried here raise an error.
TEST_F(GraphLua, InvalidViewsRaiseLuaErrors) {
  // Both values are globals because each operation below runs as a chunk of its own.
  ASSERT_EQ(Run("chunk = ai_graph.Graph():get_chunk(4, 4)\nid = ai_graph.GraphId(4, 4, 1)"), "");
  const char* operations[] = {
      "local x = chunk.nodes",
      "local x = chunk.source_connections",
      "local x = chunk.destination_connections",
      "chunk:owns(id)",
      "chunk:get_node(id)",
      "chunk:create_node()",
  };
  for (const char* operation : operations) {
    const std::string error = Run(operation);
    // An operation that raised nothing gives an empty text, which fails this search too.
    EXPECT_NE(error.find("The graph chunk is not valid"), std::string::npos) << operation << ": " << error;
  }
  EXPECT_EQ(Result("return tostring(chunk.valid)"), "false");
}

TEST_F(GraphLua, KeptChunksNodesAndEnumerablesOutliveTheirGraph) {
  // Only chunk, walk and id stay reachable. The second collection frees what the first one could
  // only finalize.
  ASSERT_EQ(Run("local g = ai_graph.Graph()\n"
                "chunk = g:create_chunk(5, -5)\n"
                "node = chunk:create_node()\n"
                "node.position = math.Vector(1, 2, 3, 4)\n"
                "chunk:create_node()\n"
                "walk = chunk.nodes\n"
                "id = node.id\n"
                "g = nil\n"
                "node = nil\n"
                "collectgarbage() collectgarbage()"),
            "");
  // The new node gets number 3, yet the walk counts 2: its nodes were settled when chunk.nodes was
  // read, before this node existed. The id taken from the first node still reads 1 and leads to
  // the position set before the collection.
  EXPECT_EQ(Result("local n = chunk:create_node()\n"
                   "local count = 0\n"
                   "for x in walk do count = count + 1 end\n"
                   "return string.format('%d %d %g %d %d', n.id.node, count, chunk:get_node(id).position.z, id.node,\n"
                   "  id.chunk_y)"),
            "3 2 3 1 -5");
  // The id alone keeps its node alive.
  EXPECT_EQ(Run("chunk = nil walk = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(Result("return id.chunk_x .. ' ' .. id.node"), "5 1");
}

// The walk must neither reach nodes added after it began nor lose old ones when the map grows.
// Each of the 50 visits adds 20 nodes, so the second walk finds 50 + 50 * 20 = 1050. A node
// numbered above 50 in the first walk would trip the assert.
TEST_F(GraphLua, CreatingNodesWhileWalkingVisitsOnlyTheOldOnes) {
  // Enough new nodes to make the node map grow several times over.
  EXPECT_EQ(Result("local c = ai_graph.Graph():create_chunk(0, 0)\n"
                   "for i = 1, 50 do c:create_node() end\n"
                   "local visited = 0\n"
                   "for n in c.nodes do\n"
                   "  visited = visited + 1\n"
                   "  for i = 1, 20 do c:create_node() end\n"
                   "  assert(n.id.node <= 50)\n"
                   "end\n"
                   "local total = 0\n"
                   "for n in c.nodes do total = total + 1 end\n"
                   "return visited .. ' ' .. total"),
            "50 1050");
}

}  // namespace
