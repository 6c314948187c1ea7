#pragma once
// A Lua state prepared by the engine, with the compression library loaded
// as the launcher loads it, and helpers that build and inspect saved texts.
#include <gtest/gtest.h>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include "EngineTestSupport.h"
#include "runtime/LuaSetup.h"

namespace AiGraphTest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian fields and size-prefixed records, as the save format lays
// them out.
class Writer {
 public:
  Writer& U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Writer& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
  Writer& F32(float value) { return U32(std::bit_cast<std::uint32_t>(value)); }
  Writer& U64(std::uint64_t value) {
    U32(static_cast<std::uint32_t>(value));
    return U32(static_cast<std::uint32_t>(value >> 32));
  }
  Writer& Append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  // The record with its true size in front.
  Writer& Record(const Bytes& record) { return U64(record.size()).Append(record); }

  Bytes bytes;
};

// URL-safe Base64 with "=" padding, written here apart from the engine's.
std::string Base64(const Bytes& bytes);
Bytes FromBase64(const std::string& text);

// The compressed, encoded text of the bytes, as save_data makes it.
std::string Encode(const Bytes& bytes);
// The bytes of a saved text, decoded and inflated here, apart from the engine.
Bytes Decode(const std::string& text);
// The zlib stream inside a saved text.
Bytes Compressed(const std::string& text);

class GraphLua : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override {
    L = luaL_newstate();
    SetupLuaState(L);
  }
  void TearDown() override { lua_close(L); }

  // Runs a chunk; its error text, or "" when it succeeds.
  std::string Run(const std::string& chunk);
  // The chunk's results as tostring gives them.
  std::vector<std::string> Results(const std::string& chunk) { return LuaResultTexts(L, chunk); }
  std::string Result(const std::string& chunk) {
    const std::vector<std::string> texts = Results(chunk);
    return texts.empty() ? std::string("<no result>") : texts[0];
  }
  // Sets a global string.
  void SetText(const char* name, const std::string& text);

  lua_State* L = nullptr;
};

}  // namespace AiGraphTest
