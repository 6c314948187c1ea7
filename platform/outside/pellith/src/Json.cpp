/*
 * Turns JSON and BSON into Pellith tables and writes tables back in either format. Reading tries
 * the direct reader first; when that returns null, nlohmann-json parses the whole input again and
 * Builder turns its events into the tree or an error. Writing walks the tree recursively and
 * appends to the caller's Bytes, with CheckDepth called before each nested table or array is
 * entered. Read failures reach the caller as exceptions, so a returned table is complete.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
// Makes the serializer's string escaping callable, so strings are written
// from where they are, without a copy into a JSON value.
#define JSON_TESTS_PRIVATE
#include <nlohmann/json.hpp>
#include "OpenTree.h"
#include "Values.h"

namespace pellith {

namespace {
using json = nlohmann::json;

// Builds Pellith values straight from the parser's events, with its own
// stack, so nesting is bounded here and never by the machine stack.
class Builder {
 public:
  explicit Builder(const char* format) : format_(format) {}

  // Each event returns true to go on; false makes the parser stop.
  bool null() { return Add(Make(PellithNull)); }
  bool boolean(bool value) {
    auto v = Make(PellithBoolean);
    v->boolean = value;
    return Add(std::move(v));
  }
  bool number_integer(json::number_integer_t value) {
    auto v = Make(PellithInteger);
    v->integer = value;
    return Add(std::move(v));
  }
  // The parser reports integers without a minus sign here. 9223372036854775807 still fits and
  // stays an integer; 9223372036854775808 becomes a float, which may lose its last digits.
  bool number_unsigned(json::number_unsigned_t value) {
    if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return number_integer(static_cast<json::number_integer_t>(value));
    }
    auto v = Make(PellithFloat);  // beyond the 64-bit integers
    v->number = static_cast<double>(value);
    return Add(std::move(v));
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    auto v = Make(PellithFloat);
    v->number = value;
    return Add(std::move(v));
  }
  bool string(json::string_t& value) {
    // A copy, so the parser keeps its buffer for the next string.
    auto v = Make(PellithString);
    v->text = value;
    return Add(std::move(v));
  }
  // Pellith has no binary kind, so the bytes become a string and the subtype is dropped.
  bool binary(json::binary_t& value) {
    auto v = Make(PellithString);
    v->text.assign(value.begin(), value.end());
    return Add(std::move(v));
  }
  bool start_object(std::size_t) { return Open(PellithTableKind); }
  bool key(json::string_t& name) {
    // Held until the member's value arrives; for a nested table or array that is its opening
    // event.
    key_ = name;
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(PellithArrayKind); }
  bool end_array() { return Close(); }
  // Only keeps the text and stops the parser; Take throws it once the parser has returned.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  std::unique_ptr<PellithTable> Take(bool parsed) {
    // The recorded error goes first, as it says more than the general message below.
    if (!error_.empty()) throw std::runtime_error(error_);
    if (!parsed || !started_) throw std::runtime_error(std::string(format_) + " document could not be read");
    return tree_.Take();
  }

 private:
  bool Add(std::unique_ptr<PellithValue> value) {
    // Catches a plain value at the root, such as the text 5, which arrives before any table was
    // opened.
    if (!started_ || tree_.Done()) {
      error_ = std::string(format_) + " document root must be an object";
      return false;
    }
    tree_.Add(std::move(key_), std::move(value));
    return true;
  }

  // The first table opened is the tree's root.
  bool Open(std::uint32_t kind) {
    if (!started_) {
      if (kind != PellithTableKind) {
        error_ = std::string(format_) + " document root must be an object";
        return false;
      }
      // The tree begins with its root already open, so the first object only sets this flag and
      // adds nothing.
      started_ = true;
      return true;
    }
    // Adding a table or array also opens it for the values that follow, so the depth has to be
    // checked before.
    if (!tree_.CanOpen()) {
      error_ = TooDeep().what();
      return false;
    }
    return Add(Make(kind));
  }

  bool Close() {
    if (started_ && !tree_.Done()) tree_.Close();
    return true;
  }

  const char* format_;
  OpenTree tree_;
  bool started_ = false;
  std::string key_;
  std::string error_;
};

// Writes JSON text straight from Pellith's tree, exactly as nlohmann-json
// dumps the same document with an indent of four and invalid UTF-8
// replaced: the layout, ASCII strings and integers are written here;
// floating numbers by the library's own conversion; other strings by its
// serializer.
class JsonWriter {
 public:
  explicit JsonWriter(Bytes& out)
      : out_(out),
        escaper_(nlohmann::detail::output_adapter<char, std::string>(escaped_), ' ', json::error_handler_t::replace) {}

  // depth is the level of a table or array directly inside this one, so it is 2 for the root's
  // members. indent is the column of the closing brace; members stand four further in.
  void Table(const PellithTable& table, std::uint32_t depth, std::size_t indent) {
    if (table.members.empty()) {
      out_.Append("{}", 2);
      return;
    }
    out_.Append("{\n", 2);
    const std::size_t inner = indent + kIndent;
    bool first = true;
    for (const auto& [key, member] : table.members) {
      if (!first) out_.Append(",\n", 2);
      first = false;
      Indent(inner);
      String(key);
      out_.Append(": ", 2);
      Value(*member, depth, inner);
    }
    out_.Push('\n');
    Indent(indent);
    out_.Push('}');
  }

 private:
  static constexpr std::size_t kIndent = 4;

  void Value(const PellithValue& value, std::uint32_t depth, std::size_t indent) {
    switch (value.kind) {
      case PellithTableKind:
        CheckDepth(depth);
        Table(value.table, depth + 1, indent);
        return;
      case PellithArrayKind: {
        // Checked before the empty case, so an empty array counts towards the depth too.
        CheckDepth(depth);
        const auto& items = value.array.items;
        if (items.empty()) {
          out_.Append("[]", 2);
          return;
        }
        out_.Append("[\n", 2);
        const std::size_t inner = indent + kIndent;
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i) out_.Append(",\n", 2);
          Indent(inner);
          Value(*items[i], depth + 1, inner);
        }
        out_.Push('\n');
        Indent(indent);
        out_.Push(']');
        return;
      }
      case PellithString:
      case PellithDatetime:
        String(value.text);
        return;
      case PellithInteger: {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters. Room only
        // reserves; Commit then counts the characters really written.
        char* digits = out_.Room(24);
        out_.Commit(static_cast<std::size_t>(std::to_chars(digits, digits + 24, value.integer).ptr - digits));
        return;
      }
      case PellithFloat:
        // JSON has no infinity or NaN, and the library writes null for them.
        if (!std::isfinite(value.number)) {
          out_.Append("null", 4);
        } else {
          char* digits = out_.Room(64);
          out_.Commit(static_cast<std::size_t>(nlohmann::detail::to_chars(digits, digits + 64, value.number) - digits));
        }
        return;
      case PellithBoolean:
        out_.Append(value.boolean ? std::string_view("true") : std::string_view("false"));
        return;
      default:
        out_.Append("null", 4);
        return;
    }
  }

  // Lines are indented by stores of whole runs of spaces.
  void Indent(std::size_t n) {
    static constexpr char kSpaces[17] = "                ";
    // Each store is 16 bytes wide and the last may run past n, hence the spare room. For n = 20
    // two stores write 32 bytes, within the 36 reserved, and only 20 are committed.
    char* at = out_.Room(n + 16);
    for (std::size_t done = 0; done < n; done += 16) std::memcpy(at + done, kSpaces, 16);
    out_.Commit(n);
  }

  // What a byte of a string needs: kPlain bytes are written as they are,
  // kEscaped ones escaped here as the library escapes them; text with a
  // kOther byte goes to the library, which also repairs broken UTF-8.
  enum : unsigned char { kPlain, kEscaped, kOther };
  static constexpr auto kNeeds = [] {
    std::array<unsigned char, 256> needs{};
    for (int byte = 0; byte < 256; ++byte) {
      // 0x7F counts as plain, since the library leaves it alone when it is not asked for pure
      // ASCII.
      needs[byte] = byte >= 0x80 ? kOther : byte < 0x20 || byte == '"' || byte == '\\' ? kEscaped : kPlain;
    }
    return needs;
  }();

  static unsigned char Needs(std::string_view text) {
    unsigned char most = kPlain;
    // Relies on the order of the enum: the largest need found decides for the whole text, so one
    // byte of 0x80 or above sends all of it to the library, quotes included.
    for (const char c : text) most = std::max(most, kNeeds[static_cast<unsigned char>(c)]);
    return most;
  }

  void String(const std::string& text) {
    out_.Push('"');
    const unsigned char needs = Needs(text);
    if (needs == kPlain) {
      out_.Append(text);
    } else if (needs == kEscaped) {
      // For a"b the loop stops at 1, writes a, moves plain to 2 and writes the escaped quote; the
      // append after the loop writes b.
      std::size_t plain = 0;  // start of the bytes not yet written
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (kNeeds[byte] == kPlain) continue;
        out_.Append(text.data() + plain, i - plain);
        plain = i + 1;
        Escape(byte);
      }
      out_.Append(text.data() + plain, text.size() - plain);
    } else {
      escaped_.clear();
      escaper_.dump_escaped(text, false);
      out_.Append(escaped_);
    }
    out_.Push('"');
  }

  void Escape(unsigned char byte) {
    static constexpr std::string_view kShort = "\b\t\n\f\r\"\\", kLetter = "btnfr\"\\";
    if (const auto at = kShort.find(static_cast<char>(byte)); at != std::string_view::npos) {
      const char escape[] = {'\\', kLetter[at]};
      out_.Append(escape, sizeof escape);
      return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
    out_.Append(escape, sizeof escape);
  }

  Bytes& out_;
  // escaper_ writes into this string, so it is declared first and outlives it.
  std::string escaped_;
  nlohmann::detail::serializer<json> escaper_;
};

// Writes BSON bytes straight from Pellith's tree, as nlohmann-json's writer
// lays out the same document: integers in 32 bits when they fit, arrays as
// documents keyed "0", "1", ...; each document's size is filled in once its
// end is known.
class BsonWriter {
 public:
  explicit BsonWriter(Bytes& out) : out_(out) {}

  // Here depth is the level of this table itself, 1 for the root, so nested ones are checked at
  // depth + 1. JsonWriter counts one ahead, and both check the root's children as level 2.
  void Table(const PellithTable& table, std::uint32_t depth) {
    const std::size_t start = Open();
    for (const auto& [key, member] : table.members) Element(key, *member, depth);
    Close(start);
  }

 private:
  // Leaves four bytes for the size and returns their offset, which Close looks up through data()
  // again, wherever the buffer is by then.
  std::size_t Open() {
    const std::size_t start = out_.size();
    out_.Extend(4);
    return start;
  }

  void Close(std::size_t start) {
    out_.Push('\0');
    // The size covers its own four bytes and the closing zero, so an empty document has size 5.
    const auto size = static_cast<std::int32_t>(out_.size() - start);
    std::memcpy(out_.data() + start, &size, sizeof size);
  }

  template <typename T>
  void Number(T value) {
    std::memcpy(out_.Extend(sizeof value), &value, sizeof value);  // BSON is little-endian, as this machine
  }

  void Header(std::string_view name, char type) {
    // A zero byte ends a key in BSON, so a key holding one would be cut short and the rest
    // misread. It is refused before any byte of the element is written.
    if (const auto nul = name.find('\0'); nul != std::string_view::npos) {
      throw std::out_of_range("BSON key cannot contain code point U+0000 (at byte " + std::to_string(nul) + ")");
    }
    out_.Push(type);
    out_.Append(name);
    out_.Push('\0');
  }

  void Element(std::string_view name, const PellithValue& value, std::uint32_t depth) {
    switch (value.kind) {
      case PellithTableKind:
        CheckDepth(depth + 1);
        Header(name, 0x03);
        Table(value.table, depth + 1);
        return;
      case PellithArrayKind: {
        CheckDepth(depth + 1);
        Header(name, 0x04);
        const std::size_t start = Open();
        std::size_t index = 0;
        // Elements go through the same path as members, one level deeper: in an array at level 2,
        // a nested table is checked at level 3.
        for (const auto& element : value.array.items) {
          char digits[24];
          const char* end = std::to_chars(digits, digits + sizeof digits, index++).ptr;
          Element(std::string_view(digits, static_cast<std::size_t>(end - digits)), *element, depth + 1);
        }
        Close(start);
        return;
      }
      case PellithString:
      case PellithDatetime:
        Header(name, 0x02);
        // The length counts the closing zero: abc is written with 4. Datetimes go out as plain
        // strings, so they read back as strings.
        Number(static_cast<std::int32_t>(value.text.size() + 1));
        out_.Append(value.text);
        out_.Push('\0');
        return;
      case PellithInteger:
        // The type byte has to match the width that follows: 2147483647 is written in four bytes
        // as 0x10, 2147483648 in eight as 0x12.
        if (value.integer >= std::numeric_limits<std::int32_t>::min() &&
            value.integer <= std::numeric_limits<std::int32_t>::max()) {
          Header(name, 0x10);
          Number(static_cast<std::int32_t>(value.integer));
        } else {
          Header(name, 0x12);
          Number(value.integer);
        }
        return;
      case PellithFloat:
        Header(name, 0x01);
        Number(value.number);
        return;
      case PellithBoolean:
        Header(name, 0x08);
        out_.Push(value.boolean ? '\1' : '\0');
        return;
      default:
        // A null is its header alone, with no bytes after it.
        Header(name, 0x0A);
        return;
    }
  }

  Bytes& out_;
};
}  // namespace

std::unique_ptr<PellithTable> ParseJson(std::string_view text) {
  // Null here is not yet an error: the library reads the text from the start and gives either the
  // tree or the message.
  if (auto table = ParseJsonDirect(text)) return table;
  return ParseJsonByLibrary(text);
}

std::unique_ptr<PellithTable> ParseJsonByLibrary(std::string_view text) {
  Builder builder("JSON");
  // The last argument makes the parser refuse anything left after the document.
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  return builder.Take(parsed);
}

// The root is level 1 and unchecked, so its children start at 2, with the outer brace in column 0.
void WriteJson(const PellithTable& table, Bytes& out) { JsonWriter(out).Table(table, 2, 0); }

std::unique_ptr<PellithTable> ParseBson(std::string_view bytes) {
  if (auto table = ParseBsonDirect(bytes)) return table;
  return ParseBsonByLibrary(bytes);
}

std::unique_ptr<PellithTable> ParseBsonByLibrary(std::string_view bytes) {
  Builder builder("BSON");
  // The same Builder serves both formats; only the name in its messages and the input format
  // differ.
  const bool parsed = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::bson, true);
  return builder.Take(parsed);
}

void WriteBson(const PellithTable& table, Bytes& out) { BsonWriter(out).Table(table, 1); }

}  // namespace pellith
