// Pellith's TOML writer. It writes straight from Pellith's values the bytes
// toml++'s formatter writes for the tree Pellith would build for it (default
// flags without literal strings; nulls left out): the same section and
// inline layout, quoting, escapes, number text and line breaking, down to
// the column estimate that decides when an array is broken over lines.
#include <charconv>
#include <cmath>
#include <cstring>
#include <toml++/toml.h>
#include <vector>
#include "Toml.h"

namespace pellith {

namespace {

using Traits = unsigned;
constexpr Traits kLineBreaks = 1, kNonBare = 2, kNonAscii = 4;

constexpr std::size_t kWrapColumns = 120;
constexpr std::string_view kIndent = "    ";

// Members and elements of these kinds are written; the rest (null) are
// left out, as they are from toml++'s tree.
bool Present(const PellithValue& value) { return value.kind <= PellithTableKind; }

bool ArrayOfTables(const PellithArray& array) {
  bool any = false;
  for (const auto& element : array.items) {
    if (!Present(*element)) continue;
    if (element->kind != PellithTableKind) return false;
    any = true;
  }
  return any;
}

bool IsAscii(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; n; --n, ++p) {
    if (static_cast<unsigned char>(*p) & 0x80) return false;
  }
  return true;
}

bool AsciiBare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The formatter's estimate of a value's width on one line, in its size_t
// arithmetic: logarithms are truncated the way its compiled code truncates
// them (through a signed conversion, so a tiny float counts negative, and
// a NaN as 2^63).
constexpr std::size_t kNanColumns = std::size_t{1} << 63;

std::size_t LogColumns(double log) {
  if (std::isnan(log)) return kNanColumns;
  if (log >= 9223372036854775808.0) return 0;  // only infinity gets here
  return static_cast<std::size_t>(static_cast<std::int64_t>(log));
}

std::size_t IntegerColumns(std::int64_t value) {
  if (value == 0) return 1;
  std::size_t weight = 1;
  if (value < 0) {
    weight = 2;
    if (value == INT64_MIN) return weight + kNanColumns;  // the negation wraps
    value = -value;
  }
  return weight + LogColumns(std::log10(static_cast<double>(value)));
}

std::size_t FloatColumns(double value) {
  if (std::isnan(value)) return 3 + kNanColumns;
  if (value == 0.0) return 3;
  std::size_t weight = 3;
  if (value < 0.0) {
    weight = 4;
    value = -value;
  }
  return weight + LogColumns(std::log10(value));
}

std::size_t Columns(const PellithValue& value);

std::size_t DatetimeColumns(const std::string& text) {
  std::string canonical;
  switch (ParseTomlDatetime(text, &canonical)) {
    case TomlDatetime::date:
    case TomlDatetime::time:
      return 10;
    case TomlDatetime::dateTime:
      return 30;
    default:
      return text.size() + 2;
  }
}

std::size_t Columns(const PellithValue& value) {
  switch (value.kind) {
    case PellithTableKind: {
      std::size_t weight = 3;
      bool any = false;
      for (const auto& [key, member] : value.table.members) {
        if (!Present(*member)) continue;
        any = true;
        weight += key.size() + Columns(*member) + 2;
        if (weight >= kWrapColumns) break;
      }
      return any ? weight : 2;
    }
    case PellithArrayKind: {
      std::size_t weight = 3;
      bool any = false;
      for (const auto& element : value.array.items) {
        if (!Present(*element)) continue;
        any = true;
        weight += Columns(*element) + 2;
        if (weight >= kWrapColumns) break;
      }
      return any ? weight : 2;
    }
    case PellithString:
      return value.text.size() + 2;
    case PellithInteger:
      return IntegerColumns(value.integer);
    case PellithFloat:
      return FloatColumns(value.number);
    case PellithBoolean:
      return 5;
    default:
      return DatetimeColumns(value.text);
  }
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  bool plain = true;

  void Document(const PellithTable& root) {
    indent_ = -1;  // the root's members and first sections sit at the margin
    Table(root, 1);
  }

 private:
  void Newline(bool force = false) {
    if (!naked_ || force) {
      out_ += '\n';
      naked_ = true;
    }
  }

  void Indent() {
    for (int i = 0; i < indent_; ++i) {
      out_ += kIndent;
      naked_ = false;
    }
  }

  void Raw(std::string_view text) {
    out_ += text;
    naked_ = false;
  }

  void Raw(char c) {
    out_ += c;
    naked_ = false;
  }

  void PendingSeparator() {
    if (pending_) {
      Newline(true);
      Newline(true);
      pending_ = false;
    }
  }

  void Container(std::uint32_t depth) {
    CheckDepth(depth);
    if (depth > kPlainDepth) plain = false;
  }

  void Key(const std::string& key) {
    if (plain && !IsBareKey(key)) plain = false;
  }

  static void Hex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buffer[8];
    for (int i = digits - 1; i >= 0; --i) {
      buffer[i] = kDigits[value & 0xF];
      value >>= 4;
    }
    out.append(buffer, static_cast<std::size_t>(digits));
  }

  Traits AsciiTraits(std::string_view text, bool allowBare) {
    Traits traits = allowBare ? 0 : kNonBare;
    for (const char c : text) {
      if (c == '\n') {
        traits |= kLineBreaks;
      } else if (c != '\t' && c != '\'' && !AsciiBare(c)) {
        traits |= kNonBare;
      }
    }
    return traits;
  }

  Traits UnicodeTraits(std::string_view text, bool allowBare, bool& unicodeAllowed) {
    Traits traits = kNonAscii | (allowBare ? 0 : kNonBare);
    toml::impl::utf8_decoder decoder;
    for (const char c : text) {
      decoder(c);
      if (decoder.error()) break;
      if (!decoder.has_code_point()) continue;
      const char32_t point = decoder.codepoint;
      if (point == U'\n') {
        traits |= kLineBreaks;
      } else if (point != U'\t' && point != U'\'' && !toml::impl::is_bare_key_character(point)) {
        traits |= kNonBare;
      }
    }
    if (decoder.error() || decoder.needs_more_input()) {
      // Broken UTF-8: one line, quoted, every byte past ASCII escaped.
      traits = (traits & ~kLineBreaks) | kNonBare;
      unicodeAllowed = false;
    }
    return traits;
  }

  void EscapedAscii(std::string_view text, bool multiLine) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      std::string_view escape;
      if (c == '"') {
        escape = "\\\"";
      } else if (c == '\\') {
        escape = "\\\\";
      } else if (c == '\x7F') {
        escape = "\\u007F";
      } else if (c == '\n') {
        if (multiLine) continue;
        escape = "\\n";
      } else if (c >= 0 && c <= '\x1F' && c != '\t') {
        escape = toml::impl::control_char_escapes[static_cast<unsigned char>(c)];
      } else {
        continue;
      }
      out_.append(text.data() + run, i - run);
      out_ += escape;
      run = i + 1;
    }
    out_.append(text.data() + run, text.size() - run);
  }

  void EscapedUnicode(std::string_view text, bool multiLine, bool unicodeAllowed) {
    toml::impl::utf8_decoder decoder;
    const char* start = text.data();
    const char* end = start;
    for (const char c : text) {
      decoder(c);
      ++end;
      if (decoder.error()) {
        // The bytes read since the last whole code point, this one included.
        for (; start != end; ++start) {
          out_ += "\\u00";
          Hex(out_, static_cast<unsigned char>(*start), 2);
        }
        decoder.reset();
        continue;
      }
      if (!decoder.has_code_point()) continue;
      const char32_t point = decoder.codepoint;
      if (point == U'"') {
        out_ += "\\\"";
      } else if (point == U'\\') {
        out_ += "\\\\";
      } else if (point == U'\x7F') {
        out_ += "\\u007F";
      } else if (point == U'\t') {
        out_ += '\t';
      } else if (point == U'\n') {
        out_ += multiLine ? "\n" : "\\n";
      } else if (point <= U'\x1F') {
        out_ += toml::impl::control_char_escapes[static_cast<std::uint32_t>(point)];
      } else if (point > U'\x7F' && (!unicodeAllowed || toml::impl::is_non_ascii_vertical_whitespace(point))) {
        const auto number = static_cast<std::uint32_t>(point);
        if (number > 0xFFFF) {
          out_ += "\\U";
          Hex(out_, number, 8);
        } else {
          out_ += "\\u";
          Hex(out_, number, 4);
        }
      } else {
        out_.append(start, static_cast<std::size_t>(end - start));
      }
      start = end;
    }
    // The bytes of a sequence cut off at the end are not written.
  }

  void String(std::string_view text, bool allowMultiLine, bool allowBare) {
    if (text.empty()) {
      Raw("\"\"");
      return;
    }
    bool unicodeAllowed = true;
    const bool ascii = IsAscii(text);
    const Traits traits = ascii ? AsciiTraits(text, allowBare) : UnicodeTraits(text, allowBare, unicodeAllowed);
    if (!(traits & kNonBare)) {
      Raw(text);
      return;
    }
    const bool multiLine = allowMultiLine && (traits & kLineBreaks);
    const std::string_view quote = multiLine ? "\"\"\"" : "\"";
    Raw(quote);
    if (ascii) {
      EscapedAscii(text, multiLine);
    } else {
      EscapedUnicode(text, multiLine, unicodeAllowed);
    }
    Raw(quote);
  }

  void StringValue(const std::string& text) {
    if (plain && !IsUtf8(text)) plain = false;
    String(text, true, false);
  }

  void Integer(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    Raw(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  }

  void Float(double value) {
    if (std::isnan(value)) {
      Raw("nan");
      return;
    }
    if (std::isinf(value)) {
      Raw(value < 0 ? "-inf" : "inf");
      return;
    }
    // As an ostream at precision 17 writes it, with ".0" where that
    // reads as an integer.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    Raw(text);
    if (text.find_first_of(".eE") == std::string_view::npos) Raw(".0");
  }

  void Datetime(const std::string& text) {
    if (plain && !IsUtf8(text)) plain = false;
    std::string canonical;
    if (ParseTomlDatetime(text, &canonical) == TomlDatetime::none) {
      String(text, true, false);
    } else {
      Raw(canonical);
    }
  }

  // A value in a key-value pair or an array.
  void Value(const PellithValue& value, std::uint32_t depth) {
    switch (value.kind) {
      case PellithTableKind:
        Inline(value.table, depth);
        return;
      case PellithArrayKind:
        Array(value.array, depth);
        return;
      case PellithString:
        StringValue(value.text);
        return;
      case PellithInteger:
        Integer(value.integer);
        return;
      case PellithFloat:
        Float(value.number);
        return;
      case PellithBoolean:
        Raw(value.boolean ? "true" : "false");
        return;
      default:
        Datetime(value.text);
        return;
    }
  }

  void Inline(const PellithTable& table, std::uint32_t depth) {
    Container(depth);
    bool first = true;
    for (const auto& [key, member] : table.members) {
      Key(key);
      if (!Present(*member)) continue;
      Raw(first ? "{ " : ", ");
      first = false;
      String(key, false, true);
      Raw(" = ");
      Value(*member, depth + 1);
    }
    Raw(first ? "{}" : " }");
  }

  void Array(const PellithArray& array, std::uint32_t depth) {
    Container(depth);
    std::size_t weight = 3;
    bool any = false;
    for (const auto& element : array.items) {
      if (!Present(*element)) continue;
      any = true;
      weight += Columns(*element) + 2;
      if (weight >= kWrapColumns) break;
    }
    if (!any) {
      Raw("[]");
      return;
    }
    const int original = indent_;
    const std::size_t bias = kIndent.size() * static_cast<std::size_t>(original < 0 ? 0 : original);
    const bool multiLine = weight + bias >= kWrapColumns;
    Raw('[');
    if (multiLine) {
      if (original < 0) indent_ = 0;
      ++indent_;
    } else {
      Raw(' ');
    }
    bool first = true;
    for (const auto& element : array.items) {
      if (!Present(*element)) continue;
      if (!first) {
        Raw(',');
        if (!multiLine) Raw(' ');
      }
      first = false;
      if (multiLine) {
        Newline(true);
        Indent();
      }
      Value(*element, depth + 1);
    }
    if (multiLine) {
      indent_ = original;
      Newline(true);
      Indent();
    } else {
      Raw(' ');
    }
    Raw(']');
  }

  // A section's header line, after the blank line it may owe.
  void Header(std::string_view open, std::string_view close) {
    PendingSeparator();
    Indent();
    Raw(open);
    KeyPath();
    Raw(close);
    pending_ = true;
  }

  void KeyPath() {
    bool first = true;
    for (const std::string* key : path_) {
      if (!first) Raw('.');
      first = false;
      String(*key, false, true);
    }
  }

  // A table written as sections: its values, then its tables, then its
  // arrays of tables.
  void Table(const PellithTable& table, std::uint32_t depth) {
    Container(depth);
    for (const auto& [key, member] : table.members) {
      Key(key);
      if (!Present(*member) || member->kind == PellithTableKind) continue;
      if (member->kind == PellithArrayKind && ArrayOfTables(member->array)) continue;
      pending_ = true;
      Newline();
      Indent();
      String(key, false, true);
      Raw(" = ");
      Value(*member, depth + 1);
    }

    for (const auto& [key, member] : table.members) {
      if (member->kind != PellithTableKind) continue;
      // A table holding only tables gets no header of its own.
      bool values = false, tables = false;
      for (const auto& child : member->table.members) {
        if (!Present(*child.value)) continue;
        if (child.value->kind == PellithTableKind ||
            (child.value->kind == PellithArrayKind && ArrayOfTables(child.value->array))) {
          tables = true;
        } else {
          values = true;
        }
      }
      const bool header = values || !tables;
      path_.push_back(&key);
      if (header) {
        ++indent_;
        Header("[", "]");
      }
      Table(member->table, depth + 1);
      path_.pop_back();
      if (header) --indent_;
    }

    for (const auto& [key, member] : table.members) {
      if (member->kind != PellithArrayKind || !ArrayOfTables(member->array)) continue;
      Container(depth + 1);
      ++indent_;
      path_.push_back(&key);
      for (const auto& element : member->array.items) {
        if (!Present(*element)) continue;
        Header("[[", "]]");
        Table(element->table, depth + 2);
      }
      path_.pop_back();
      --indent_;
    }
  }

  std::string& out_;
  int indent_ = 0;
  bool naked_ = true;     // nothing written since the last line break
  bool pending_ = false;  // a blank line is owed before the next section
  std::vector<const std::string*> path_;
};

}  // namespace

std::string WriteToml(const PellithTable& table) {
  std::string out;
  Writer writer(out);
  writer.Document(table);
  out += '\n';
  // Strings are escaped basic strings, which hold any text. Keys holding a
  // line break, a tab or a quote toml++ writes bare, and so does this
  // writer, so what it wrote is read once more unless it is plain.
  return ReadableToml(std::move(out), writer.plain);
}

}  // namespace pellith
