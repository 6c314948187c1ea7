#include "AiGraphTestSupport.h"
#include <zlib.h>
#include "foundation/Base64.h"
#include "win32/Loader.h"

namespace AiGraphTest {

std::string Encode(const Bytes& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9), Z_OK);
  return Base64Encode(out.data(), size);
}

Bytes Compressed(const std::string& text) {
  const ByteBuffer buffer = Base64Decode(text);
  return Bytes(buffer.data.get(), buffer.data.get() + buffer.length);
}

Bytes Decode(const std::string& text) {
  Bytes in = Compressed(text);
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = in.data();
  stream.avail_in = static_cast<uInt>(in.size());
  Bytes out;
  std::uint8_t chunk[4096];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

void GraphLua::SetUpTestSuite() { ASSERT_NE(LoadLibraryW(u"QuorvelGzip.dll"), nullptr); }

std::string GraphLua::Run(const std::string& chunk) {
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* error = lua_tostring(L, -1);
    std::string text = error ? error : "(error is not text)";
    lua_pop(L, 1);
    return text;
  }
  return "";
}

void GraphLua::SetText(const char* name, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setglobal(L, name);
}

}  // namespace AiGraphTest
