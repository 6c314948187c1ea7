// Pellith's direct JSON reader held to nlohmann-json's parser: the same tree
// for every text it reads, and every other text passed on to the parser,
// whose result or message ParseJson gives.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "ReadOutcome.h"
#include "Values.h"

namespace {

using pellith::Outcomes;

Outcomes Read(const std::string& text) {
  return pellith::ReadEachWay(pellith::ParseJsonDirect, pellith::ParseJsonByLibrary, pellith::ParseJson, text);
}

// Arrays nested so that the innermost value sits at depth levels, the root
// table counting as the first.
std::string Nested(std::uint32_t depth) {
  // Nested(3) gives {"a":[[]]}: the root is level 1, the outer array 2 and the inner one 3. The
  // depth must be at least 2, since 1 leaves no value after the colon.
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(PellithJsonReader, ReadsEveryFormItselfToTheLibrarysTree) {
  // The plain integers here stop at 18 digits, the most the direct reader takes itself; those of
  // 19 digits and more are in the rare list of the next test. Repeated keys are here too, so both
  // readers must settle them alike.
  const std::vector<std::string> texts = {
      "{}",
      "{\"a\":1}",
      " \t\r\n{ \"a\" : [ ] ,\n\"b\":{}\t}\r\n",
      "\xEF\xBB\xBF{\"a\":true,\"b\":false,\"c\":null}",
      "{\"a\":[1,[2,[3,{}]],{\"b\":[]}],\"c\":{\"d\":{\"e\":\"f\"}}}",
      "{\"n\":[0,-0,7,-7,123456789012345678,-123456789012345678,999999999999999999]}",
      "{\"x\":[-0.0e-999,0.5,-0.0,1e5,1E+5,2.5e-3,1.7976931348623157e308,0.1,3.141592653589793238,-12.5E-1,2.2250738585072014e-308,4.9e-324,1e-310]}",
      "{\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"u\":\"\\u0041\\u00e9\\u20AC\\uFFFF\\u07ff\\u0800\",\"z\":\"a\\u0000b\"}",
      "{\"raw\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xE0\xA0\x80\xED\x9F\xBF\"}",
      "{\"a\":1,\"b\":2,\"a\":3}",
      "{\"b\":1,\"a\":{\"y\":1,\"x\":2,\"y\":3},\"\":0}",
      "{\"long\":\"" + std::string(5000, 'q') + "\",\"" + std::string(40, 'k') + "\":[]}",
      Nested(pellithMaxDepth),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 120));
    const Outcomes o = Read(text);
    EXPECT_NE(o.library[0], '!') << o.library;
    EXPECT_EQ(o.direct, o.library);
    EXPECT_EQ(o.combined, o.library);
  }
}

TEST(PellithJsonReader, PassesErrorsAndRareFormsOnToTheLibrary) {
  // Valid JSON whose root is not an object counts as an error too, as do numbers too large for a
  // double (1e400). The text cut to 7 bytes ends with its zero byte, so its closing brace is not
  // part of the input.
  const std::vector<std::string> errors = {
      "", " ", "[]", "1", "\"a\"", "{", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{,}", "{\"a\" 1}", "{\"a\":1 \"b\":2}",
      "{\"a\":[1,]}", "{\"a\":[1 2]}", "{\"a\":01}", "{\"a\":1.}", "{\"a\":.5}", "{\"a\":-}", "{\"a\":1e}",
      "{\"a\":1e+}", "{\"a\":+1}", "{\"a\":tru}", "{\"a\":nul}", "{\"a\":True}", "{\"a\":\"x}", "{\"a\":\"\x01\"}",
      "{\"a\":\"\\q\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\\u12G4\"}", "{\"a\":\"\xC0\x80\"}", "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"\xE2\x82\"}", "{\"a\":\"\x80\"}", "{\"a\":\"\xF5\x80\x80\x80\"}",
      "{} x", "{}{}", "{/*c*/}", "\xEF\xBB{}", "\xEF{}", "{\"a\":1e400}", "{\"a\":-1e400}", std::string("{\"a\":1\0}", 7),
      "{\"a\":\"\\uDC00\"}", "{\"a\":\"\\uD800\"}", "{\"a\":\"\\uD800\\u0041\"}", "{1:2}", "{\"a\":[}", "{\"a\":{]}",
      Nested(pellithMaxDepth + 1),
  };
  for (const std::string& text : errors) {
    SCOPED_TRACE(text);
    const Outcomes o = Read(text);
    EXPECT_EQ(o.library[0], '!') << o.library;
    EXPECT_EQ(o.direct, "-");
    EXPECT_EQ(o.combined, o.library);
  }
  // Read by the library, to what it makes of them: a zero byte ends its
  // input.
  const std::vector<std::string> rare = {
      std::string("{}\0 x", 5),
      "{\"a\":\"\\uD83D\\uDE00\"}", "{\"a\":1234567890123456789}", "{\"a\":18446744073709551616}",
      "{\"a\":-9223372036854775808}", "{\"a\":9223372036854775807}", "{\"a\":1e-400}",
  };
  for (const std::string& text : rare) {
    SCOPED_TRACE(text);
    const Outcomes o = Read(text);
    // Unlike the errors above, these must give a tree, and it must reach the caller through the
    // combined reader although the direct one gave up.
    EXPECT_NE(o.library[0], '!') << o.library;
    EXPECT_EQ(o.direct, "-");
    EXPECT_EQ(o.combined, o.library);
  }
}

// Random documents of every form the direct reader reads.
class Documents {
 public:
  // The generator is the only state, so a seed fixes the text that the first call of Make gives.
  explicit Documents(unsigned seed) : rng_(seed) {}

  std::string Make() {
    std::string out;
    // One document in four starts with a UTF-8 byte order mark, which both readers must skip.
    if (Pick(4) == 0) out += "\xEF\xBB\xBF";
    Table(out, 1);
    Space(out);
    return out;
  }

 private:
  // Gives 0 to n - 1. n must be at least 1, because n - 1 would wrap round at zero.
  unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

  void Space(std::string& out) {
    static const char spaces[] = " \t\r\n";
    // Two times in three nothing is added; otherwise zero to three characters. Most gaps thus stay
    // empty, and compact and loose layouts both occur.
    for (unsigned n = Pick(3) == 0 ? Pick(4) : 0; n; --n) out += spaces[Pick(4)];
  }

  void Table(std::string& out, unsigned depth) {
    out += '{';
    // Names are not kept distinct, so a table may hold the same key twice, and the readers must
    // agree on which value wins.
    for (unsigned n = Pick(5), i = 0; i < n; ++i) {
      if (i) out += ',';
      Space(out);
      Text(out);
      Space(out);
      out += ':';
      Space(out);
      Value(out, depth + 1);
      Space(out);
    }
    out += '}';
  }

  void Text(std::string& out) {
    // The pieces are whole escapes or whole UTF-8 characters, so any sequence of them is a valid
    // string. Surrogate escapes are left out because the direct reader passes them on, and the
    // test needs it to read these texts itself.
    static const char* const pieces[] = {"a", "key", "Z9", " ", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r",
                                         "\\t", "\\u0000", "\\u00e9", "\\u20AC", "\\uffff", "\xC3\xA9",
                                         "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "~", "a"};
    out += '"';
    for (unsigned n = Pick(4), i = 0; i < n; ++i) out += pieces[Pick(sizeof pieces / sizeof *pieces)];
    out += '"';
  }

  void Value(std::string& out, unsigned depth) {
    char number[40];
    // Cases 0 and 1 nest further. From depth 6 on the choice starts at 2, which ends the
    // recursion.
    switch (depth < 6 ? Pick(8) : 2 + Pick(6)) {
      case 0:
        Table(out, depth);
        return;
      case 1:
        out += '[';
        for (unsigned n = Pick(5), i = 0; i < n; ++i) {
          if (i) out += ',';
          Space(out);
          Value(out, depth + 1);
          Space(out);
        }
        out += ']';
        return;
      case 2:
        Text(out);
        return;
      case 3: {
        // The drawn number is cut to this many digits by the power of ten below: with 3 digits it
        // is taken modulo 1000. Lengths thus spread evenly over 1 to 18, where a plain draw would
        // nearly always give 17 or 18.
        const int digits = 1 + static_cast<int>(Pick(18));
        std::uniform_int_distribution<long long> d(0, 999999999999999999LL);
        std::snprintf(number, sizeof number, "%s%lld", Pick(2) ? "-" : "", d(rng_) % [&] {
          long long m = 1;
          for (int i = 0; i < digits; ++i) m *= 10;
          return m;
        }());
        out += number;
        return;
      }
      case 4: {
        std::uniform_real_distribution<double> d(-1, 1);
        // The scale runs from 1e-20 to 1e19. The longest text is "%.9f" near -1e19, with a sign,
        // 20 digits, a point and nine decimals: 31 characters, which fit the buffer of 40.
        const int exponent = static_cast<int>(Pick(40)) - 20;
        static const char* const forms[] = {"%.17g", "%.3e", "%.6E", "%.9f"};
        std::snprintf(number, sizeof number, forms[Pick(4)], d(rng_) * std::pow(10.0, exponent));
        out += number;
        return;
      }
      case 5:
        out += Pick(2) ? "true" : "false";
        return;
      case 6:
        out += "null";
        return;
      default:
        out += std::to_string(Pick(1000));
    }
  }

  std::mt19937 rng_;
};

TEST(PellithJsonReader, RandomDocumentsAndTheirDamagedCopiesReadAsTheLibraryReadsThem) {
  // These are the characters that carry meaning in JSON, a control byte and bytes that begin or
  // break UTF-8 sequences. The draw below leaves out the array's terminating zero.
  static const char damage[] = "{}[]\":,\\ 0-.eE+tfnu\x01\x80\xC3\xED\xEF\xF4\xFF";
  for (unsigned seed = 0; seed < 3000; ++seed) {
    Documents documents(seed);
    const std::string text = documents.Make();
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + text.substr(0, 200));
    Outcomes o = Read(text);
    ASSERT_NE(o.library[0], '!') << o.library;
    ASSERT_EQ(o.direct, o.library);
    ASSERT_EQ(o.combined, o.library);

    // Documents keeps its generator to itself, so the edits draw from a second one. The same seed
    // starts both, so the seed in the trace repeats the damage as well.
    std::mt19937 rng(seed);
    std::string damaged = text;
    for (int edits = 1 + static_cast<int>(rng() % 3); edits; --edits) {
      // The position may equal the size: an insertion then appends, an erasure removes nothing and
      // the replacement is skipped. This also keeps the modulus above zero when the edits have
      // emptied the text.
      const std::size_t at = rng() % (damaged.size() + 1);
      const char c = damage[rng() % (sizeof damage - 1)];
      switch (rng() % 3) {
        case 0:
          if (at < damaged.size()) damaged[at] = c;
          break;
        case 1:
          damaged.insert(at, 1, c);
          break;
        default:
          damaged.erase(at, 1);
      }
    }
    SCOPED_TRACE("damaged: " + damaged.substr(0, 200));
    o = Read(damaged);
    // The direct reader may give a damaged text up even where the library reads it; only a tree it
    // does return is compared.
    if (o.direct != "-") {
      ASSERT_EQ(o.direct, o.library);
    }
    ASSERT_EQ(o.combined, o.library);
  }
}

}  // namespace
