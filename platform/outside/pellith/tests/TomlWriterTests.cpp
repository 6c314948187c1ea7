// Pellith's TOML writer held to toml++'s own tree and formatter, byte for
// byte, over tricky documents and seeded random ones.
#include <gtest/gtest.h>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include "Toml.h"
#include "TomlLibraryWriter.h"
#include "WriteOutcome.h"

namespace {

using Node = std::unique_ptr<PellithValue>;

// Takes raw bytes and checks nothing, so a test can store text that is not well-formed UTF-8. A
// plain literal ends at its first NUL; text holding one must come in as a std::string of explicit
// length.
Node Str(std::string text) {
  Node v = pellith::Make(PellithString);
  v->text = std::move(text);
  return v;
}
Node Int(std::int64_t n) {
  Node v = pellith::Make(PellithInteger);
  v->integer = n;
  return v;
}
Node Flt(double d) {
  Node v = pellith::Make(PellithFloat);
  v->number = d;
  return v;
}
Node Bool(bool b) {
  Node v = pellith::Make(PellithBoolean);
  v->boolean = b;
  return v;
}
// Keeps the text unparsed, so a value can have the datetime kind and yet hold something like
// "bad". The library writer inserts such a text as a string when it parses to nothing.
Node Date(std::string text) {
  Node v = pellith::Make(PellithDatetime);
  v->text = std::move(text);
  return v;
}
Node Null() { return pellith::Make(PellithNull); }

// Takes the nodes over one by one, in order.
Node Arr(std::vector<Node> items) {
  Node v = pellith::Make(PellithArrayKind);
  for (Node& item : items) v->array.Push(std::move(item));
  return v;
}

// Owns its value through a unique_ptr, so a Member can be moved but not copied.
struct Member {
  std::string key;
  Node value;
};
Node Tbl(std::vector<Member> members) {
  Node v = pellith::Make(PellithTableKind);
  for (Member& m : members) v->table.Set(std::move(m.key), std::move(m.value));
  return v;
}

// Helpers taking lists of move-only nodes.
template <typename... T>
std::vector<Node> List(T&&... nodes) {
  // A braced list of nodes would have to copy them out of an initializer_list, which move-only
  // types forbid. The fold pushes the arguments from left to right instead, so they keep the order
  // they are written in.
  std::vector<Node> out;
  (out.push_back(std::forward<T>(nodes)), ...);
  return out;
}
// Arguments must be spelled Member{...}: T cannot be deduced from a bare brace list.
template <typename... T>
std::vector<Member> Members(T&&... members) {
  std::vector<Member> out;
  (out.push_back(std::forward<T>(members)), ...);
  return out;
}

// Root must be a table, as only its table part is read. Texts are compared rather than values, so
// NaN can be checked and 0.0 differs from -0.0. EXPECT_EQ lets the caller carry on after a
// mismatch, and name tells which document it was.
void ExpectSameText(const PellithValue& root, const std::string& name) {
  const std::string expected = pellith::WriteOutcome(pellith::WriteTomlWithLibrary, root.table);
  const std::string written = pellith::WriteOutcome(pellith::WriteToml, root.table);
  EXPECT_EQ(written, expected) << name;
}

// Builds from the inside out: {x=1} is wrapped depth times, then put under "deep" in a root table.
// Nested(2, false) is {deep={n={n={x=1}}}}, and Nested(2, true) is {deep=[[{x=1}]]}.
Node Nested(int depth, bool arrays) {
  Node inner = Tbl(Members(Member{"x", Int(1)}));
  for (int i = 0; i < depth; ++i) {
    inner = arrays ? Arr(List(std::move(inner))) : Tbl(Members(Member{"n", std::move(inner)}));
  }
  return Tbl(Members(Member{"deep", std::move(inner)}));
}

// Calls make once for each index because one node cannot be copied n times. It is a plain function
// pointer, so lambdas passed here must capture nothing.
Node Repeated(int n, Node (*make)(int)) {
  std::vector<Node> items;
  for (int i = 0; i < n; ++i) items.push_back(make(i));
  return Arr(std::move(items));
}

TEST(PellithTomlWriter, WritesWhatTheLibraryFormatterWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<std::string, Node>> cases;
  const auto add = [&](std::string name, Node root) { cases.emplace_back(std::move(name), std::move(root)); };

  add("empty", Tbl({}));
  // INT64_MIN has no positive counterpart in 64 bits, so code that negates before counting digits
  // would overflow. The nines are the largest 18-digit number, where a digit count taken from a
  // rounded logarithm tends to slip to 19.
  add("integers", Tbl(Members(Member{"zero", Int(0)}, Member{"neg", Int(-1)}, Member{"min", Int(INT64_MIN)},
                              Member{"max", Int(INT64_MAX)}, Member{"nines", Int(999999999999999999)})));
  // Includes the smallest subnormal (5e-324), the largest finite double and both signs of zero,
  // infinity and NaN.
  add("floats", Tbl(Members(Member{"a", Flt(0.0)}, Member{"b", Flt(-0.0)}, Member{"c", Flt(0.1)}, Member{"d", Flt(1.0)},
                            Member{"e", Flt(1e16)}, Member{"f", Flt(1e20)}, Member{"g", Flt(1e-5)},
                            Member{"h", Flt(5e-324)}, Member{"i", Flt(1.7976931348623157e308)}, Member{"j", Flt(inf)},
                            Member{"k", Flt(-inf)}, Member{"l", Flt(nan)}, Member{"m", Flt(-nan)},
                            Member{"n", Flt(-2.5e-300)}, Member{"o", Flt(123456.789)})));
  add("booleans and dates",
      Tbl(Members(Member{"t", Bool(true)}, Member{"f", Bool(false)}, Member{"date", Date("1979-05-27")},
                  Member{"time", Date("07:32:00.999")}, Member{"local", Date("1979-05-27T07:32:00")},
                  Member{"offset", Date("1979-05-27T00:32:00.5-07:00")}, Member{"utc", Date("1979-05-27T07:32:00Z")},
                  Member{"bad", Date("not a date")}, Member{"dates", Arr(List(Date("2000-01-01"), Date("x")))})));

  // The control-character string needs its length of 11 (seven controls, a NUL and "end"), or it
  // would stop at the NUL. The literal after "cut \xC3" is split because a hex escape takes in
  // every hex digit that follows, and the A would join it.
  const std::string strings[] = {"",
                                 "plain",
                                 "say \"hi\" \\ there",
                                 "line\nbreak\n",
                                 "tab\tand 'quote'",
                                 std::string("\x01\x08\x0b\x0c\x0d\x1f\x7f\0end", 11),
                                 "caf\xC3\xA9",
                                 "next\xC2\x85line",
                                 "sep\xE2\x80\xA8para\xE2\x80\xA9",
                                 "emoji \xF0\x9F\x98\x80 and \xE2\x82\xAC",
                                 "lone \x80 continuation",
                                 "cut at the end \xE2\x82",
                                 "overlong \xC0\xAF",
                                 "surrogate \xED\xA0\x80",
                                 "past the range \xF4\x90\x80\x80",
                                 "ff \xFF\xFE",
                                 "cut \xC3"
                                 "A then more \xC3\xA9",
                                 "broken \x80 with\nbreak and \xC3\xA9",
                                 "break\nthen broken \x80",
                                 "unicode\nwith break \xC3\xA9 and \"quote\" \\"};
  for (const std::string& s : strings) {
    add("string " + s, Tbl(Members(Member{"k", Str(s)})));
    // The same text as a key at the root, in a sub-table and in a table within an array, since
    // each place is written along a different path.
    add("key " + s, Tbl(Members(Member{s, Int(1)}, Member{"b", Tbl(Members(Member{s, Str(s)}))},
                                Member{"c", Arr(List(Tbl(Members(Member{s, Int(2)}))))})));
  }
  // Of these, only "A-z_09" is made up entirely of characters TOML allows in a bare key.
  for (const std::string key : {"a+b", "a.b", "a b", "a\tb", "it's", "x'''\ny", "A-z_09", "[x]", "#"}) {
    add("key " + key, Tbl(Members(Member{key, Str("v")}, Member{"t", Tbl(Members(Member{key, Int(1)}))})));
  }

  // Nulls are left out, which changes the shape of what remains: [1, null, 2] becomes [1, 2],
  // "only nulls" becomes an empty array, and "tables" is left holding nothing but tables.
  add("nulls",
      Tbl(Members(Member{"gone", Null()}, Member{"list", Arr(List(Int(1), Null(), Int(2)))},
                  Member{"only nulls", Arr(List(Null(), Null()))}, Member{"t", Tbl(Members(Member{"gone", Null()}))},
                  Member{"tables", Arr(List(Null(), Tbl(Members(Member{"a", Int(1)})), Null()))},
                  Member{"inline", Arr(List(Tbl(Members(Member{"x", Null()}, Member{"y", Int(1)}))))})));
  // Probes when a table needs a header line of its own. "z" is added last, yet must be written
  // ahead of the first header, because in TOML a key after a header belongs to that table.
  add("sections",
      Tbl(Members(
          Member{"top", Int(1)},
          Member{"only tables", Tbl(Members(Member{"a", Tbl(Members(Member{"b", Tbl(Members(Member{"c", Int(3)}))}))},
                                            Member{"list", Arr(List(Tbl({}), Tbl(Members(Member{"x", Int(1)}))))}))},
          Member{"empty", Tbl({})}, Member{"empty array", Tbl(Members(Member{"a", Arr({})}))},
          Member{"mixed", Tbl(Members(Member{"v", Int(1)}, Member{"sub", Tbl(Members(Member{"w", Int(2)}))}))},
          Member{"z", Str("last")})));
  // TOML's [[name]] form needs every element to be a table. "mixed" breaks that with an integer,
  // and "nested" has its table one array further in.
  add("arrays of tables",
      Tbl(Members(
          Member{"spaces",
                 Arr(List(
                     Tbl(Members(Member{"name", Str("a")},
                                 Member{"entities",
                                        Arr(List(Tbl(Members(Member{
                                            "c", Tbl(Members(Member{"t", Tbl(Members(Member{"x", Flt(1.5)}))}))}))))})),
                     Tbl({})))},
          Member{"mixed", Arr(List(Tbl(Members(Member{"a", Int(1)})), Int(2)))},
          Member{"nested", Arr(List(Arr(List(Tbl(Members(Member{"a", Int(1)})))), Arr({})))})));

  // Arrays around the 120-column line, at the margin and indented.
  for (int n : {20, 21, 22, 23, 24, 25, 26, 30}) {
    // Twenty four-digit integers joined by ", " take 20*4 + 19*2 = 118 characters before key and
    // brackets; thirty take 178.
    Node ints = Repeated(n, [](int i) { return Int(1000 + i); });
    Node deeper = Tbl(Members(Member{"v", Int(0)}, Member{"list", Repeated(n, [](int i) { return Int(1000 + i); })}));
    Node sub = Tbl(Members(Member{"v", Int(0)}, Member{"inner", std::move(deeper)}));
    add("columns " + std::to_string(n),
        Tbl(Members(
            Member{"list", std::move(ints)}, Member{"sub", std::move(sub)},
            Member{"strings",
                   Repeated(n / 4, [](int i) { return Str(std::string(static_cast<std::size_t>(i + 10), 'x')); })},
            Member{"inline", Arr(List(Tbl(Members(Member{"k", Repeated(n, [](int i) { return Int(i); })}))))})));
  }
  // The long strings use up most of the line, so the width counted for the float beside them
  // decides whether the array is broken up.
  add("tiny and odd floats in arrays",
      Tbl(Members(Member{"tiny", Arr(List(Flt(1e-300), Str(std::string(100, 'x'))))},
                  Member{"small", Arr(List(Flt(1e-5), Flt(1e-5), Str(std::string(108, 'y'))))},
                  Member{"nan", Arr(List(Flt(nan)))}, Member{"inf", Arr(List(Flt(inf), Str(std::string(110, 'z'))))},
                  Member{"min", Arr(List(Int(INT64_MIN)))},
                  Member{"wrapped", Arr(List(Flt(1e-5), Flt(1e-300), Flt(1e-300), Int(1)))},
                  Member{"nested", Arr(List(Arr(List(Flt(1e-300))), Arr(List(Flt(2.0)))))})));

  // Each kind of element beside a string that brings the array up to, and
  // then past, the column where the formatter breaks it over lines: any
  // error in an element's estimated width moves that point.
  const auto probes = [&] {
    // A lambda rather than one shared list, because the nodes are moved into the documents and
    // each length needs two fresh sets.
    return List(Int(0), Int(-1), Int(9), Int(10), Int(INT64_MIN), Int(999999999999999999), Flt(0.0), Flt(-0.5),
                Flt(1e-5), Flt(123.4), Flt(-1e300), Flt(inf), Flt(-inf), Flt(nan), Bool(false), Date("1979-05-27"),
                Date("07:32:00"), Date("1979-05-27T07:32:00Z"), Date("bad"), Str(""), Arr({}), Tbl({}),
                Arr(List(Null())), Tbl(Members(Member{"key", Int(1)}, Member{"gone", Null()})),
                Arr(List(Arr(List(Int(12), Str("ab"))))));
  };
  for (std::size_t length = 80; length < 120; ++length) {
    std::vector<Node> margin = probes(), indented = probes();
    std::vector<Member> top, inner;
    for (std::size_t i = 0; i < margin.size(); ++i) {
      const std::string key = "p" + std::to_string(i);
      top.push_back({key, Arr(List(std::move(margin[i]), Str(std::string(length, 'x'))))});
      // Shorter by 8 to leave room for the indentation of sub.inner. The unsigned subtraction
      // cannot wrap, as length starts at 80.
      inner.push_back({key, Arr(List(std::move(indented[i]), Str(std::string(length - 8, 'x'))))});
    }
    Node sub = Tbl(Members(Member{"v", Int(0)}, Member{"inner", Tbl(std::move(inner))}));
    top.push_back({"sub", std::move(sub)});
    add("probes " + std::to_string(length), Tbl(std::move(top)));
  }

  // The library writer counts the root's members as level 2, so with 62 wrappers the innermost
  // table is at level 64. By the same count, 70 wrappers put it at level 72.
  add("tables 64 deep", Nested(62, false));
  add("tables 70 deep", Nested(70, false));
  add("arrays 70 deep", Nested(70, true));
  add("tables too deep", Nested(300, false));
  add("arrays too deep", Nested(300, true));

  for (const auto& [name, root] : cases) ExpectSameText(*root, name);
}

// Random documents of every kind and shape, from a fixed seed.
class RandomDocument {
 public:
  // The engine's sequence is fixed by the standard but the distributions' results are not, so a
  // seed may stand for another document under a different standard library.
  explicit RandomDocument(std::uint32_t seed) : rng_(seed) {}

  Node Root() { return Table(0); }

 private:
  // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap round for 0.
  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string Text() {
    static const char* const kTexts[] = {"",
                                         "a",
                                         "name",
                                         "x-y_z",
                                         "two words",
                                         "dot.ted",
                                         "quo\"te",
                                         "it's",
                                         "back\\slash",
                                         "line\nbreak",
                                         "tab\there",
                                         "caf\xC3\xA9",
                                         "\xE2\x80\xA8",
                                         "\xF0\x9F\x98\x80",
                                         "bad \x80",
                                         "cut \xE2\x82",
                                         "\x7F",
                                         "\x01",
                                         "[",
                                         "=",
                                         "#",
                                         "\xC2\x85",
                                         "'''",
                                         "\"\"\""};
    std::string text = kTexts[Below(std::size(kTexts))];
    // Joining two texts makes further cases, such as a cut UTF-8 sequence followed by more text,
    // or six quotes in a row.
    if (Below(4) == 0) text += kTexts[Below(std::size(kTexts))];
    // Up to 129 more characters, enough to push an array past the line width.
    if (Below(8) == 0) text += std::string(Below(130), 'w');
    return text;
  }

  double Float() {
    static const double kEdges[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.0,
                                    0.1,
                                    1e16,
                                    1e-5,
                                    5e-324,
                                    1e308,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
    if (Below(3) == 0) return kEdges[Below(std::size(kEdges))];
    const double mantissa = std::uniform_real_distribution<double>(-10, 10)(rng_);
    // The exponent runs from -1000 to 999. Ten times 2^999 is about 5.4e301, so the result stays
    // finite.
    return std::ldexp(mantissa, static_cast<int>(Below(2000)) - 1000);
  }

  std::int64_t Integer() {
    static const std::int64_t kEdges[] = {0, 1, -1, 9, 10, -10, 99, 100, INT64_MAX, INT64_MIN, 999999999999999999};
    if (Below(3) == 0) return kEdges[Below(std::size(kEdges))];
    // The engine yields 32 bits, so this is never negative, and a shift of 32 or more gives 0.
    // Varying the shift varies the digit count; negative and longer numbers come from kEdges.
    return static_cast<std::int64_t>(rng_()) >> Below(60);
  }

  Node Scalar() {
    static const char* const kDates[] = {
        "1979-05-27",          "07:32:00", "00:00:00.000001", "1979-05-27T07:32:00Z", "1979-05-27T07:32:00.25+05:30",
        "1979-05-27 07:32:00", "nope"};
    // Strings take both 5 and 6, so they turn up twice as often as any other kind.
    switch (Below(7)) {
      case 0:
        return Int(Integer());
      case 1:
        return Flt(Float());
      case 2:
        return Bool(Below(2) == 0);
      case 3:
        return Date(kDates[Below(std::size(kDates))]);
      case 4:
        return Null();
      default:
        return Str(Text());
    }
  }

  Node Value(int depth) {
    // Ends the recursion: containers are built with depth + 1, so none lies deeper than 6 and
    // those at 6 hold only scalars.
    if (depth >= 6) return Scalar();
    switch (Below(10)) {
      case 0:
      case 1:
        return Table(depth + 1);
      case 2:
        return Array(depth + 1);
      case 3: {
        std::vector<Node> tables;
        // Up to three elements, each null one time in six. Once nulls are dropped, the array still
        // holds only tables.
        for (std::size_t i = Below(4); i > 0; --i) tables.push_back(Below(6) ? Table(depth + 1) : Null());
        return Arr(std::move(tables));
      }
      default:
        return Scalar();
    }
  }

  Node Array(int depth) {
    std::vector<Node> items;
    const std::size_t n = Below(4) == 0 ? Below(40) : Below(6);
    // Mostly one kind, as documents are, now and then mixed.
    const bool mixed = Below(4) == 0;
    // Kind 3 calls Value afresh for each item, so even an unmixed array of that kind can hold
    // different kinds.
    const std::size_t kind = Below(4);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = mixed ? Below(4) : kind;
      // Passes depth on unchanged because Value already raised it when it called Array.
      items.push_back(k == 0 ? Int(Integer()) : k == 1 ? Flt(Float()) : k == 2 ? Str(Text()) : Value(depth));
    }
    return Arr(std::move(items));
  }

  Node Table(int depth) {
    Node table = pellith::Make(PellithTableKind);
    // Text can return an empty key or the same key twice. Which argument draws first is left to
    // the compiler, but both writers get the same finished tree.
    for (std::size_t i = Below(6); i > 0; --i) table->table.Set(Text(), Value(depth));
    return table;
  }

  // Shared by all the methods, so adding or moving a single draw changes everything generated
  // after it for every seed.
  std::mt19937 rng_;
};

TEST(PellithTomlWriter, WritesRandomDocumentsAsTheLibraryFormatterDoes) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    const Node root = RandomDocument(seed).Root();
    ExpectSameText(*root, "seed " + std::to_string(seed));
    // Stops at the first seed that differs, so that one fault does not print thousands of
    // documents. The seed in the message is enough to build that document again.
    if (HasFailure()) break;
  }
}

}  // namespace
