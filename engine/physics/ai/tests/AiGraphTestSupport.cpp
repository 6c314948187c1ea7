/*
 * Builds saved texts and takes them apart again with zlib and a local Base64, and runs Lua chunks
 * for the test fixture. Encode deflates bytes and passes the stream to Base64; Decode goes back
 * through Compressed and FromBase64 into inflate. A failed step in these helpers records a test
 * failure and lets the running test go on.
 */
#include "AiGraphTestSupport.h"
#include <zlib.h>
#include <cstring>
#include "win32/Loader.h"

namespace AiGraphTest {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string Base64(const Bytes& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Bytes missing from the last group count as zero: the single byte 0xFF gives v = 0xFF0000 and
    // the text "_w==".
    const std::uint32_t v = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
    text += kAlphabet[v >> 18];
    text += kAlphabet[(v >> 12) & 63];
    text += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[v & 63] : '=';
  }
  return text;
}

Bytes FromBase64(const std::string& text) {
  Bytes bytes;
  std::uint32_t v = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const char* at = std::strchr(kAlphabet, c);
    // strchr also finds the closing zero of the alphabet, so a zero character needs its own check.
    EXPECT_TRUE(at && c) << "not Base64: " << text;
    if (!at || !c) return {};
    v = v << 6 | static_cast<std::uint32_t>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(v >> bits));
    }
  }
  return bytes;
}

std::string Encode(const Bytes& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9), Z_OK);
  out.resize(size);
  return Base64(out);
}

Bytes Compressed(const std::string& text) { return FromBase64(text); }

Bytes Decode(const std::string& text) {
  Bytes in = Compressed(text);
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = in.data();
  stream.avail_in = static_cast<uInt>(in.size());
  Bytes out;
  std::uint8_t chunk[4096];
  int result = Z_OK;
  // inflate returns Z_OK only while it makes progress, so a truncated stream ends the loop with an
  // error instead of running forever.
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
    // Either failure leaves one error value on the stack; its text is copied before the pop lets
    // Lua collect it.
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
