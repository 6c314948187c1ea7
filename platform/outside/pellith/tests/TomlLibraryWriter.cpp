// toml++'s own tree and formatter, as Pellith once wrote TOML through them:
// what its own writer is held to.
#include "TomlLibraryWriter.h"
#include <sstream>
#include <toml++/toml.h>
#include "Toml.h"

namespace pellith {

namespace {

void AddToml(toml::table& out, const std::string& key, const PellithValue& value, std::uint32_t depth, bool& plain);
void PushToml(toml::array& out, const PellithValue& value, std::uint32_t depth, bool& plain);

// The toml++ node of a value. plain turns false unless the document has
// only bare keys, strings of well-formed UTF-8 and modest nesting: what
// toml++ writes of such a document it reads back as written.
template <typename Insert>
void ToToml(const PellithValue& value, std::uint32_t depth, bool& plain, Insert insert) {
  switch (value.kind) {
    case PellithTableKind: {
      CheckDepth(depth);
      if (depth > kPlainDepth) plain = false;
      toml::table table;
      for (const auto& [key, member] : value.table.members) {
        if (plain && !IsBareKey(key)) plain = false;
        AddToml(table, key, *member, depth + 1, plain);
      }
      insert(std::move(table));
      return;
    }
    case PellithArrayKind: {
      CheckDepth(depth);
      if (depth > kPlainDepth) plain = false;
      toml::array array;
      for (const auto& element : value.array.items) PushToml(array, *element, depth + 1, plain);
      insert(std::move(array));
      return;
    }
    case PellithString:
      if (plain && !IsUtf8(value.text)) plain = false;
      insert(value.text);
      return;
    case PellithInteger:
      insert(value.integer);
      return;
    case PellithFloat:
      insert(value.number);
      return;
    case PellithBoolean:
      insert(value.boolean);
      return;
    case PellithDatetime:
      if (plain && !IsUtf8(value.text)) plain = false;
      if (auto parsed = ParseDatetime(value.text)) {
        toml::node* v = parsed->get("v");
        if (v->is_date()) insert(v->as_date()->get());
        if (v->is_time()) insert(v->as_time()->get());
        if (v->is_date_time()) insert(v->as_date_time()->get());
      } else {
        insert(value.text);
      }
      return;
    default:
      return;  // TOML has no null: the member or element is left out
  }
}

void AddToml(toml::table& out, const std::string& key, const PellithValue& value, std::uint32_t depth, bool& plain) {
  ToToml(value, depth, plain, [&](auto&& node) { out.insert_or_assign(key, std::forward<decltype(node)>(node)); });
}

void PushToml(toml::array& out, const PellithValue& value, std::uint32_t depth, bool& plain) {
  ToToml(value, depth, plain, [&](auto&& node) { out.push_back(std::forward<decltype(node)>(node)); });
}

}  // namespace

std::string WriteTomlWithLibrary(const PellithTable& table) {
  toml::table out;
  bool plain = true;
  for (const auto& [key, member] : table.members) {
    if (plain && !IsBareKey(key)) plain = false;
    AddToml(out, key, *member, 2, plain);
  }
  // With literal strings allowed, toml++ writes some strings that no reader
  // takes back (a multi-line literal holding three quotes); escaped basic
  // strings hold any text. Keys holding a line break, a tab or a quote it
  // writes bare whatever the flags, so what it wrote is read once more and
  // a document that does not read back is not written. A plain document
  // always reads back, so it is not read again.
  std::ostringstream text;
  text << toml::toml_formatter{out, toml::toml_formatter::default_flags & ~toml::format_flags::allow_literal_strings}
       << "\n";
  return ReadableToml(std::move(text).str(), plain);
}

}  // namespace pellith
