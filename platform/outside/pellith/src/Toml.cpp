/*
 * Converts TOML text into Pellith values through toml++, and holds the text checks that the TOML
 * writer relies on. ParseToml bounds the nesting on the raw text before toml++ sees it, then
 * FillTable and FromToml call each other down the parsed tree. String values are moved out of the
 * nodes, so that tree is spent afterwards. Dates and times are kept as the text toml++ prints for
 * them, and ParseDatetime turns such text back into a node by parsing it as the value of a
 * one-line document.
 */
#include <sstream>
#include <toml++/toml.h>
#include "Toml.h"

namespace pellith {

namespace {
template <typename T>
std::string TextOf(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Pellith values of a parsed tree, whose strings they take over.
std::unique_ptr<PellithValue> FromToml(toml::node& node, std::uint32_t depth);

// depth is the level of out itself, the root being 1. In a = [[1]] the outer array is checked at 2
// and the inner at 3; scalars are not checked.
void FillTable(PellithTable& out, toml::table& table, std::uint32_t depth) {
  out.members.reserve(table.size());
  for (auto&& [key, node] : table) out.Set(std::string(key.str()), FromToml(node, depth + 1));
}

std::unique_ptr<PellithValue> FromToml(toml::node& node, std::uint32_t depth) {
  switch (node.type()) {
    case toml::node_type::table: {
      // Checked before the children are visited, so the recursion stops at the limit.
      CheckDepth(depth);
      auto v = Make(PellithTableKind);
      FillTable(v->table, *node.as_table(), depth);
      return v;
    }
    case toml::node_type::array: {
      CheckDepth(depth);
      auto v = Make(PellithArrayKind);
      toml::array& elements = *node.as_array();
      v->array.items.reserve(elements.size());
      for (toml::node& element : elements) v->array.Push(FromToml(element, depth + 1));
      return v;
    }
    case toml::node_type::string: {
      auto v = Make(PellithString);
      v->text = std::move(node.as_string()->get());
      return v;
    }
    case toml::node_type::integer: {
      auto v = Make(PellithInteger);
      v->integer = node.as_integer()->get();
      return v;
    }
    case toml::node_type::floating_point: {
      auto v = Make(PellithFloat);
      v->number = node.as_floating_point()->get();
      return v;
    }
    case toml::node_type::boolean: {
      auto v = Make(PellithBoolean);
      v->boolean = node.as_boolean()->get();
      return v;
    }
    case toml::node_type::date: {
      auto v = Make(PellithDatetime);
      v->text = TextOf(node.as_date()->get());
      return v;
    }
    case toml::node_type::time: {
      auto v = Make(PellithDatetime);
      v->text = TextOf(node.as_time()->get());
      return v;
    }
    case toml::node_type::date_time: {
      auto v = Make(PellithDatetime);
      v->text = TextOf(node.as_date_time()->get());
      return v;
    }
    default:
      return Make(PellithNull);
  }
}

std::string ParseError(const toml::parse_error& e) {
  const auto& where = e.source().begin;
  return std::string(e.description()) + " (line " + std::to_string(where.line) + ", column " +
         std::to_string(where.column) + ")";
}

}  // namespace

std::optional<toml::table> ParseDatetime(std::string_view text) {
  // The text is spliced into a document, so characters that could end the value or start a
  // comment, string or container are refused first: "2024-05-01\nx = 1" would otherwise parse as
  // two keys. Spaces pass, as TOML allows one between date and time.
  if (text.empty() || text.find_first_of("\n\r#=\"'[]{},") != std::string_view::npos) return std::nullopt;
  toml::table table;
  try {
    table = toml::parse("v = " + std::string(text));
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  const toml::node* v = table.get("v");
  // Text like 12 or true parses as well, so the node's type decides.
  if (!v || !(v->is_date() || v->is_time() || v->is_date_time())) return std::nullopt;
  // The whole table is returned because it owns the node.
  return table;
}

std::unique_ptr<PellithTable> ParseToml(std::string_view text) {
  // toml++ recurses once per key component; refuse absurd nesting first.
  if (!TomlNestingWithin(text, pellithMaxDepth)) throw TooDeep();
  toml::table parsed;
  try {
    parsed = toml::parse(text);
  } catch (const toml::parse_error& e) {
    throw std::runtime_error(ParseError(e));
  }
  auto table = std::make_unique<PellithTable>();
  FillTable(*table, parsed, 1);
  return table;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    // Zero marks a malformed sequence; returning here also keeps the loop from standing still.
    if (!length) return false;
    i += length;
  }
  return true;
}

bool IsBareKey(std::string_view key) {
  // TOML has an empty key only in quotes.
  if (key.empty()) return false;
  for (const char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
      return false;
    }
  }
  return true;
}

std::string ReadableToml(std::string written, bool plain) {
  if (plain) return written;
  try {
    // Only whether the parse throws matters; the tree is dropped.
    static_cast<void>(toml::parse(written));
  } catch (const toml::parse_error&) {
    throw std::runtime_error("The document has keys that TOML cannot hold");
  }
  return written;
}

// canonical is left untouched when the result is none. "2024-05-01 10:00:00" gives dateTime and
// "2024-05-01T10:00:00".
TomlDatetime ParseTomlDatetime(std::string_view text, std::string* canonical) {
  auto parsed = ParseDatetime(text);
  if (!parsed) return TomlDatetime::none;
  const toml::node* v = parsed->get("v");
  if (v->is_date()) {
    *canonical = TextOf(v->as_date()->get());
    return TomlDatetime::date;
  }
  if (v->is_time()) {
    *canonical = TextOf(v->as_time()->get());
    return TomlDatetime::time;
  }
  *canonical = TextOf(v->as_date_time()->get());
  // ParseDatetime lets only three node types through, so what remains is a date-time.
  return TomlDatetime::dateTime;
}

bool CanonicalDatetime(std::string_view text, std::string* canonical) {
  return ParseTomlDatetime(text, canonical) != TomlDatetime::none;
}

}  // namespace pellith
