/*
 * Checks the Base64 coder and the byte cursor against fixed bytes. The Base64 tests compare both
 * directions and then the handling of bad text. The cursor test follows one set of writes through
 * measuring, writing and reading, and checks that running past the end throws.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "foundation/Base64.h"
#include "foundation/ByteCursor.h"
#include "foundation/Exception.h"

namespace {

std::string Encode(const std::vector<std::uint8_t>& bytes) { return Base64Encode(bytes.data(), bytes.size()); }

// Copies the decoded bytes out by their length, so that they can be compared with ==.
std::vector<std::uint8_t> Decode(const std::string& text) {
  const ByteBuffer b = Base64Decode(text);
  return std::vector<std::uint8_t>(b.data.get(), b.data.get() + b.length);
}

TEST(Base64, UsesTheUrlSafeAlphabetAndPads) {
  // The pair 0xFB 0xFF shows both the alphabet and the padding: its bits split into 62, 63 and 60,
  // which are "-", "_" and "8", and one "=" fills the group of four.
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{0x61, 0x62, 0x63}, "YWJj"},
      {{0x61, 0x62}, "YWI="},
      {{0x61}, "YQ=="},
      {{0xFB, 0xFF}, "-_8="},
      {{0xFB, 0xEF, 0xBE}, "----"},
      {{0xFF, 0xFF, 0xFF}, "____"},
      {{'H', 'e', 'l', 'l', 'o', ',', ' ', 'W', 'o', 'r', 'l', 'd', '!'}, "SGVsbG8sIFdvcmxkIQ=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.bytes), c.text);
    EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
  }
  // 769 bytes leave one over after 256 groups of three, so the end is padded. Steps of 7 run
  // through all 256 byte values, as 7 and 256 share no factor.
  std::vector<std::uint8_t> all(256 * 3 + 1);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(Decode(Encode(all)), all);
}

TEST(Base64, RejectsBadLengthsAndZeroesForeignCharacters) {
  // Lengths 5, 1, 3 and 5: none is a multiple of four.
  for (const char* bad : {"YWJjZ", "Y", "YQ=", "YWJjY"}) {
    try {
      Base64Decode(bad);
      FAIL() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Base64 string");
      EXPECT_EQ(e.Inner(), nullptr);
    }
  }
  EXPECT_EQ(Decode("+/+A"), (std::vector<std::uint8_t>{0, 0, 0}));  // standard-alphabet characters are foreign
  // Y and Q are 24 and 16, whose bits give 0x61; the foreign character counts as zero bits, so the
  // second byte is 0x00 and the length stays two.
  EXPECT_EQ(Decode("YQ*="), (std::vector<std::uint8_t>{0x61, 0x00}));
  const ByteBuffer padded = Base64Decode("YQ==");
  EXPECT_EQ(padded.length, 1u);
  EXPECT_EQ(padded.data[0], 0x61);
  EXPECT_EQ(Base64Decode("").length, 0u);
}

TEST(ByteCursors, MeasureThenWriteThenRead) {
  const std::uint8_t five[] = {1, 2, 3, 4, 5};
  // One lambda serves both passes, so the measured size and the written size come from the same
  // calls: 4 + 8 + 5 = 17 bytes.
  const auto writeAll = [&](ByteCursor& c) {
    c.WriteU32(0x04030201u);
    c.WriteU64(0x0123456789ABCDEFull);
    c.WriteBytes(five, sizeof five);
  };
  ByteCursor measure;
  EXPECT_TRUE(measure.Measuring());
  writeAll(measure);
  EXPECT_EQ(measure.Remaining(), 17u);

  std::vector<std::uint8_t> buffer(measure.Remaining());
  ByteCursor writer(buffer.data(), buffer.size());
  writeAll(writer);
  EXPECT_EQ(writer.Remaining(), 0u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[4], 0xEF);  // little-endian
  // The 64-bit value fills bytes 4 to 11, so its highest byte comes last.
  EXPECT_EQ(buffer[11], 0x01);
  EXPECT_THROW(writer.WriteU32(1), Exception);

  ByteCursor reader = ByteCursor::Reading(buffer.data(), buffer.size());
  EXPECT_EQ(reader.ReadU32(), 0x04030201u);
  EXPECT_EQ(reader.ReadU64(), 0x0123456789ABCDEFull);
  // Twelve of the 17 bytes are read, leaving five: three go to the new cursor and two stay with
  // the reader.
  ByteCursor part = reader.Take(3);
  EXPECT_EQ(part.Remaining(), 3u);
  EXPECT_EQ(reader.Remaining(), 2u);
  const std::uint8_t* at = part.Skip(1);
  EXPECT_EQ(*at, 1);
  EXPECT_EQ(part.Remaining(), 2u);
  EXPECT_THROW(part.ReadU32(), Exception);
  EXPECT_EQ(part.Remaining(), 2u);  // a refused read moves nothing
  EXPECT_THROW(reader.Take(3), Exception);
  EXPECT_THROW(reader.Skip(3), Exception);

  const std::uint8_t one[] = {0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(ByteCursor::Reading(one, 4).ReadU32(), 1u);
  // A cursor without memory only counts: Skip returns null but still adds its six bytes, and there
  // is nothing to read.
  ByteCursor counting;
  EXPECT_EQ(counting.Skip(6), nullptr);
  EXPECT_EQ(counting.Remaining(), 6u);
  EXPECT_THROW(counting.ReadU32(), Exception);
}

}  // namespace
