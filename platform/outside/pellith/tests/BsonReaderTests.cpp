// Pellith's direct BSON reader held to nlohmann-json's reader: the same tree
// for every document it reads, and every other passed on to that reader,
// whose result or message ParseBson gives.
#include <gtest/gtest.h>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>
#include "ReadOutcome.h"
#include "Values.h"

namespace {

using pellith::Outcomes;

// The tests tell outcomes apart by their text: a library outcome that starts with '!' is an error,
// and a direct outcome of "-" means the direct reader gave the document up.
Outcomes Read(const std::string& bytes) {
  return pellith::ReadEachWay(pellith::ParseBsonDirect, pellith::ParseBsonByLibrary, pellith::ParseBson, bytes);
}

// Builds BSON by hand, sizes included, so that a test can also write what a
// writer would not.
class Bson {
 public:
  Bson& Raw(std::string bytes) {
    out_ += bytes;
    return *this;
  }
  Bson& Byte(int b) {
    out_ += static_cast<char>(b);
    return *this;
  }
  Bson& Int32(std::int32_t n) {
    // The low byte goes first, as BSON stores its numbers. The cast to unsigned comes before the
    // shift so that a negative number shifts in zeros: -7 is written F9 FF FF FF.
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>(static_cast<std::uint32_t>(n) >> (8 * i) & 0xFF);
    return *this;
  }
  Bson& Int64(std::int64_t n) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>(static_cast<std::uint64_t>(n) >> (8 * i) & 0xFF);
    return *this;
  }
  // An element starts with its type byte and its name, which a zero byte ends. The value's own
  // bytes must follow from the next call, unless the type has none, such as null (0x0A).
  Bson& Key(int type, const std::string& key) {
    Byte(type);
    out_.append(key.data(), key.size());
    return Byte(0);
  }
  // The length field counts the text and the byte after it, so "text" gets 5. Zero bytes inside
  // the text are counted like others, since the size comes from the string and not from a
  // terminator.
  Bson& String(const std::string& key, const std::string& text, char end = '\0') {
    Key(0x02, key).Int32(static_cast<std::int32_t>(text.size() + 1));
    out_ += text;
    out_ += end;
    return *this;
  }
  // A document whose size field holds what the bytes measure, or size.
  static std::string Document(const std::string& elements, std::int64_t size = -1) {
    Bson d;
    // The five extra bytes are the size field itself and the closing zero, so an empty document is
    // 05 00 00 00 00. Only a negative size asks for the measured one; a size of 0 is written as
    // given.
    d.Int32(static_cast<std::int32_t>(size >= 0 ? size : static_cast<std::int64_t>(elements.size() + 5)));
    return d.out_ + elements + '\0';
  }
  const std::string& Bytes() const { return out_; }

 private:
  std::string out_;
};

std::string Doc(const Bson& elements) { return Bson::Document(elements.Bytes()); }

TEST(PellithBsonReader, ReadsEveryKindItselfToTheLibrarysTree) {
  std::vector<std::string> documents = {
      Bson::Document(""),
      Doc(Bson().Key(0x01, "d").Raw(std::string("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8)).Key(0x01, "e").Int64(0)),
      Doc(Bson().String("s", "text").String("empty", "").String("z", std::string("a\0b\xFF", 4))),
      // The byte after a string's text is not looked at.
      Doc(Bson().String("s", "ends oddly", 'x')),
      Doc(Bson().Key(0x05, "bin").Int32(3).Byte(0x80).Raw("abc").Key(0x05, "none").Int32(0).Byte(0)),
      Doc(Bson().Key(0x08, "t").Byte(1).Key(0x08, "f").Byte(0).Key(0x08, "two").Byte(2).Key(0x0A, "nil")),
      Doc(Bson().Key(0x10, "i").Int32(-7).Key(0x10, "max").Int32(INT32_MAX).Key(0x12, "l").Int64(INT64_MIN)),
      Doc(Bson().Key(0x03, "o").Raw(Bson::Document(Bson().Key(0x10, "b").Int32(1).Key(0x10, "a").Int32(2).Bytes()))),
      // Array keys and document sizes are not looked at.
      Doc(Bson().Key(0x04, "arr").Raw(
          Bson::Document(Bson().Key(0x10, "x").Int32(1).Key(0x0A, "").Key(0x04, "9").Raw(Bson::Document("", 0)).Bytes(),
                         12345))),
      Doc(Bson().Key(0x10, "k").Int32(1).Key(0x10, "j").Int32(2).Key(0x10, "k").Int32(3).Key(0x10, "\xC3").Int32(4)),
  };
  // Tables nested to the deepest level read, the root counting as the first.
  std::string deep = Bson::Document("");
  // The empty document is a level by itself, so the loop wraps it one time fewer than
  // pellithMaxDepth. One more wrap would belong in the error test below.
  for (std::uint32_t level = 1; level < pellithMaxDepth; ++level) deep = Doc(Bson().Key(0x03, "n").Raw(deep));
  documents.push_back(deep);
  for (const std::string& bytes : documents) {
    // The deepest document is long, so the trace shows only its first 80 bytes; PrintToString
    // makes the unprintable ones readable.
    SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 80)));
    const Outcomes o = Read(bytes);
    // This comes first because the two comparisons below would also hold if the readers agreed on
    // an error.
    EXPECT_NE(o.library[0], '!') << o.library;
    EXPECT_EQ(o.direct, o.library);
    EXPECT_EQ(o.combined, o.library);
  }
}

TEST(PellithBsonReader, PassesErrorsOnToTheLibrary) {
  // A whole document that reads; with one zero byte added after its end it becomes one of the
  // errors.
  const std::string string = Doc(Bson().String("s", "text"));
  std::vector<std::string> errors = {
      "", std::string("\x05\x00\x00", 3), std::string("\x05\x00\x00\x00", 4), string + '\0',
      Doc(Bson().Key(0x11, "u").Int64(1)), Doc(Bson().Key(0x07, "oid").Raw(std::string(12, 'o'))),
      Doc(Bson().Key(0x80, "x")), Doc(Bson().Key(0x02, "s").Int32(0)), Doc(Bson().Key(0x02, "s").Int32(-3)),
      Doc(Bson().Key(0x02, "s").Int32(100).Raw("short")), Doc(Bson().Key(0x05, "b").Int32(-1).Byte(0)),
      Doc(Bson().Key(0x05, "b").Int32(50).Byte(0).Raw("abc")),
  };
  // Every cut of a document that reads.
  const std::string all = Doc(Bson()
                                  .Key(0x01, "d")
                                  .Int64(0)
                                  .String("s", "text")
                                  .Key(0x03, "o")
                                  .Raw(Bson::Document(Bson().Key(0x08, "t").Byte(1).Bytes()))
                                  .Key(0x05, "b")
                                  .Int32(2)
                                  .Byte(0)
                                  .Raw("xy")
                                  .Key(0x10, "i")
                                  .Int32(1)
                                  .Key(0x12, "l")
                                  .Int64(2));
  // The cut stops short of the full size, so the complete document is never among the errors. Cut
  // 0 gives the empty input, and the size field, where it survives, still tells the full length.
  for (std::size_t cut = 0; cut < all.size(); ++cut) errors.push_back(all.substr(0, cut));
  std::string deep = Bson::Document("");
  // The bound is <= here, one wrap more than in the test above, so the nesting is one level too
  // deep. The wraps are arrays (0x04), which shows that arrays count towards the limit as tables
  // do.
  for (std::uint32_t level = 1; level <= pellithMaxDepth; ++level) deep = Doc(Bson().Key(0x04, "n").Raw(deep));
  errors.push_back(deep);
  for (const std::string& bytes : errors) {
    SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 80)));
    const Outcomes o = Read(bytes);
    EXPECT_EQ(o.library[0], '!') << o.library;
    // The direct reader must give up without a result, and the combined reader must then carry the
    // library's message unchanged.
    EXPECT_EQ(o.direct, "-");
    EXPECT_EQ(o.combined, o.library);
  }
}

// Cases 0 and 1 are the containers. From depth 5 on the choice starts at 2, so only plain values
// are drawn and the recursion ends.
nlohmann::json RandomValue(std::mt19937& rng, int depth) {
  switch (depth < 5 ? rng() % 8 : 2 + rng() % 6) {
    case 0: {
      nlohmann::json o = nlohmann::json::object();
      // Up to four members draw from six names, so a name can come up twice; the later value then
      // replaces the earlier one and the object has fewer members than n.
      for (unsigned n = rng() % 5, i = 0; i < n; ++i) o["k" + std::to_string(rng() % 6)] = RandomValue(rng, depth + 1);
      return o;
    }
    case 1: {
      nlohmann::json a = nlohmann::json::array();
      for (unsigned n = rng() % 5, i = 0; i < n; ++i) a.push_back(RandomValue(rng, depth + 1));
      return a;
    }
    case 2:
      return std::string(rng() % 20, static_cast<char>('a' + rng() % 26));
    case 3:
      // A draw covers 0 to 4294967295, so the result covers exactly the 32-bit signed range,
      // -2147483648 to 2147483647. The next case fills all 64 bits and so mostly gives numbers
      // that need the longer form.
      return static_cast<std::int64_t>(rng()) - (1LL << 31);
    case 4:
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(rng()) << 32 | rng());
    case 5:
      return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    case 6:
      return rng() % 2 == 0;
    default:
      return nullptr;
  }
}

TEST(PellithBsonReader, RandomDocumentsAndTheirDamagedCopiesReadAsTheLibraryReadsThem) {
  for (unsigned seed = 0; seed < 2000; ++seed) {
    // Each seed starts its own generator, so a failure can be repeated from the seed in the trace
    // without running the ones before it.
    std::mt19937 rng(seed);
    nlohmann::json root = nlohmann::json::object();
    for (unsigned n = rng() % 6, i = 0; i < n; ++i) root["m" + std::to_string(i)] = RandomValue(rng, 1);
    // The root is made an object above because BSON has no other kind of root; to_bson throws for
    // anything else.
    const std::vector<std::uint8_t> written = nlohmann::json::to_bson(root);
    const std::string bytes(written.begin(), written.end());
    SCOPED_TRACE("seed " + std::to_string(seed));
    Outcomes o = Read(bytes);
    ASSERT_NE(o.library[0], '!') << o.library;
    ASSERT_EQ(o.direct, o.library);
    ASSERT_EQ(o.combined, o.library);

    std::string damaged = bytes;
    for (int edits = 1 + static_cast<int>(rng() % 3); edits; --edits) {
      const std::size_t at = rng() % damaged.size();
      switch (rng() % 3) {
        case 0:
          // Half of the replacements stay below 20, where the common type bytes (0x01 to 0x12) and
          // short lengths lie, so the damage often yields another plausible element rather than
          // plain noise.
          damaged[at] = static_cast<char>(rng() % 2 ? rng() % 20 : rng());
          break;
        case 1:
          damaged.insert(at, 1, static_cast<char>(rng() % 20));
          break;
        default:
          damaged.erase(at, 1);
      }
      // The position is drawn modulo the size, so the loop must not go round with an empty string.
      if (damaged.empty()) break;
    }
    o = Read(damaged);
    // A damaged copy may still read, and either answer is fine here. What must hold is that the
    // direct reader, when it does give a tree, gives the library's, and that the combined outcome
    // matches the library in both cases.
    if (o.direct != "-") {
      ASSERT_EQ(o.direct, o.library) << testing::PrintToString(damaged);
    }
    ASSERT_EQ(o.combined, o.library);
  }
}

}  // namespace
