// The graph's own code without the engine library: a Lua state with only
// luabind, the math classes and the "ai_graph" module, for what scripts
// cannot reach through the engine, and the save format's limits.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <luabind/luabind.hpp>
extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}
#include "EngineTestSupport.h"
#include "foundation/Exception.h"
#include "physics/ai/AiGraphBindings.h"
#include "physics/ai/Graph.h"
#include "physics/ai/GraphSaveFormat.h"
#include "runtime/math/MathBindings.h"

namespace {

class GraphModule : public testing::Test {
 protected:
  // The registration takes no Lua state, so once for the whole suite is enough. It gives Lua the
  // text of FormatChain when an Exception leaves bound code.
  static void SetUpTestSuite() { luabind::register_exception_handler<Exception>(&Exception::FormatChain); }
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    // luabind must be opened on a state before a module is registered in it.
    luabind::open(L);
    luabind::module(L, "math")[BindMath()];
    RegisterAiGraphModule(L);
  }
  void TearDown() override { lua_close(L); }
  std::string Result(const std::string& chunk) {
    const std::vector<std::string> texts = LuaResultTexts(L, chunk);
    return texts.empty() ? std::string("<no result>") : texts[0];
  }

  lua_State* L = nullptr;
};

TEST_F(GraphModule, AReadOnlyGraphGivesReadOnlyChunksAndNodes) {
  // The graph stays owned by the test; Lua gets only a pointer to it.
  Graph graph;
  graph.CreateChunk(1, 1).CreateNode().first->position = Vector(5, 0, 0, 0);
  // The const in the pointer's type is what makes everything reached through it read-only.
  luabind::globals(L)["readonly"] = static_cast<const Graph*>(&graph);
  // Writing is refused both for a node from get_node and for one met in a walk. create_node is not
  // an error here but reads as nil, so a script can test for it.
  EXPECT_EQ(Result("local c = readonly:get_chunk(1, 1)\n"
                   "local n = c:get_node(ai_graph.GraphId(1, 1, 1))\n"
                   "local set = pcall(function() n.position = math.Vector(6, 0, 0, 0) end)\n"
                   "local walked\n"
                   "for node in c.nodes do\n"
                   "  walked = pcall(function() node.position = math.Vector(7, 0, 0, 0) end)\n"
                   "end\n"
                   "return string.format('%s %g %s %s %s %s', tostring(c.valid), n.position.x, tostring(set),\n"
                   "  tostring(walked), tostring(c.create_node), tostring(readonly:get_chunk(2, 2).valid))"),
            "true 5 false false nil false");
  // Read from C++, the value is still 5, so neither refused assignment of 6 or 7 got through.
  EXPECT_EQ(graph.GetChunk(1, 1).GetNode(GraphId(1, 1, 1))->position.x, 5.0f);
}

TEST(GraphSaveFormat, BlocksBeyondThirtyTwoBitsAreRefused) {
  // Refused before a byte is read or the compression library is looked for.
  const std::uint8_t byte = 0;
  // 2^32 is the smallest size refused. Only one byte stands behind the pointer, so the check has
  // to come before any read.
  EXPECT_EQ(MessageOf([&] { CompressGraphBytes(&byte, std::uint64_t{1} << 32); }),
            "The AI graph data of 4294967296 bytes is more than the 4294967295 the compression library takes");
  EXPECT_EQ(MessageOf([&] { DecompressGraphBytes(&byte, std::uint64_t{1} << 32); }),
            "The AI graph data of 4294967296 bytes is more than the 4294967295 the compression library takes");
}

}  // namespace
