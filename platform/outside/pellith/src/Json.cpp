#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
// Makes the serializer's string escaping callable, so strings are written
// from where they are, without a copy into a JSON value.
#define JSON_TESTS_PRIVATE
#include <nlohmann/json.hpp>
#include "Values.h"

namespace pellith {

namespace {
using json = nlohmann::json;

// Builds Pellith values straight from the parser's events, with its own
// stack, so nesting is bounded here and never by the machine stack.
class Builder {
 public:
  explicit Builder(const char* format) : format_(format) {}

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
    auto v = Make(PellithString);
    v->text = std::move(value);
    return Add(std::move(v));
  }
  bool binary(json::binary_t& value) {
    auto v = Make(PellithString);
    v->text.assign(value.begin(), value.end());
    return Add(std::move(v));
  }
  bool start_object(std::size_t) { return Open(Make(PellithTableKind)); }
  bool key(json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(Make(PellithArrayKind)); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  std::unique_ptr<PellithTable> Take(bool parsed) {
    if (!error_.empty()) throw std::runtime_error(error_);
    if (!parsed || !root_) throw std::runtime_error(std::string(format_) + " document could not be read");
    auto table = std::make_unique<PellithTable>(std::move(root_->table));
    return table;
  }

 private:
  bool Add(std::unique_ptr<PellithValue> value) {
    if (open_.empty()) {
      error_ = std::string(format_) + " document root must be an object";
      return false;
    }
    PellithValue* parent = open_.back();
    if (parent->kind == PellithArrayKind) {
      parent->array.items.push_back(std::move(value));
    } else {
      parent->table.members.insert_or_assign(std::move(key_), std::move(value));
      key_.clear();
    }
    return true;
  }

  bool Open(std::unique_ptr<PellithValue> value) {
    if (open_.size() + 1 > pellithMaxDepth) {
      error_ = TooDeep().what();
      return false;
    }
    PellithValue* raw = value.get();
    if (!root_) {
      if (raw->kind != PellithTableKind) {
        error_ = std::string(format_) + " document root must be an object";
        return false;
      }
      root_ = std::move(value);
    } else if (!Add(std::move(value))) {
      return false;
    }
    open_.push_back(raw);
    return true;
  }

  bool Close() {
    if (!open_.empty()) open_.pop_back();
    return true;
  }

  const char* format_;
  std::unique_ptr<PellithValue> root_;
  std::vector<PellithValue*> open_;
  std::string key_;
  std::string error_;
};

// Writes JSON text straight from Pellith's tree, exactly as nlohmann-json
// dumps the same document with an indent of four and invalid UTF-8
// replaced: the layout is written here, strings and numbers by its own
// serializer, so no second tree is built.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out)
      : out_(out),
        leaves_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', json::error_handler_t::replace) {}

  void Table(const PellithTable& table, std::uint32_t depth, std::size_t indent) {
    if (table.members.empty()) {
      out_.append("{}", 2);
      return;
    }
    out_.append("{\n", 2);
    const std::size_t inner = indent + kIndent;
    bool first = true;
    for (const auto& [key, member] : table.members) {
      if (!first) out_.append(",\n", 2);
      first = false;
      out_.append(inner, ' ');
      out_.push_back('"');
      leaves_.dump_escaped(key, false);
      out_.append("\": ", 3);
      Value(*member, depth, inner);
    }
    out_.push_back('\n');
    out_.append(indent, ' ');
    out_.push_back('}');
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
        CheckDepth(depth);
        const auto& items = value.array.items;
        if (items.empty()) {
          out_.append("[]", 2);
          return;
        }
        out_.append("[\n", 2);
        const std::size_t inner = indent + kIndent;
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i) out_.append(",\n", 2);
          out_.append(inner, ' ');
          Value(*items[i], depth + 1, inner);
        }
        out_.push_back('\n');
        out_.append(indent, ' ');
        out_.push_back(']');
        return;
      }
      case PellithString:
      case PellithDatetime:
        out_.push_back('"');
        leaves_.dump_escaped(value.text, false);
        out_.push_back('"');
        return;
      case PellithInteger:
        return Leaf(json(value.integer));
      case PellithFloat:
        return Leaf(json(value.number));
      case PellithBoolean:
        out_.append(value.boolean ? "true" : "false");
        return;
      default:
        out_.append("null", 4);
        return;
    }
  }

  void Leaf(const json& scalar) { leaves_.dump(scalar, true, false, kIndent); }

  std::string& out_;
  nlohmann::detail::serializer<json> leaves_;
};

// Writes BSON bytes straight from Pellith's tree, as nlohmann-json's writer
// lays out the same document: integers in 32 bits when they fit, arrays as
// documents keyed "0", "1", ...; each document's size is filled in once its
// end is known.
class BsonWriter {
 public:
  explicit BsonWriter(std::string& out) : out_(out) {}

  void Table(const PellithTable& table, std::uint32_t depth) {
    const std::size_t start = Open();
    for (const auto& [key, member] : table.members) Element(key, *member, depth);
    Close(start);
  }

 private:
  std::size_t Open() {
    const std::size_t start = out_.size();
    out_.append(4, '\0');
    return start;
  }

  void Close(std::size_t start) {
    out_.push_back('\0');
    Put(start, static_cast<std::int32_t>(out_.size() - start));
  }

  template <typename T>
  void Number(T value) {
    const std::size_t at = out_.size();
    out_.append(sizeof value, '\0');
    std::memcpy(&out_[at], &value, sizeof value);  // BSON is little-endian, as this machine
  }

  void Put(std::size_t at, std::int32_t value) { std::memcpy(&out_[at], &value, sizeof value); }

  void Header(std::string_view name, char type) {
    if (const auto nul = name.find('\0'); nul != std::string_view::npos) {
      throw std::out_of_range("BSON key cannot contain code point U+0000 (at byte " + std::to_string(nul) + ")");
    }
    out_.push_back(type);
    out_.append(name);
    out_.push_back('\0');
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
        for (const auto& element : value.array.items) Element(std::to_string(index++), *element, depth + 1);
        Close(start);
        return;
      }
      case PellithString:
      case PellithDatetime:
        Header(name, 0x02);
        Number(static_cast<std::int32_t>(value.text.size() + 1));
        out_.append(value.text);
        out_.push_back('\0');
        return;
      case PellithInteger:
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
        out_.push_back(value.boolean ? '\1' : '\0');
        return;
      default:
        Header(name, 0x0A);
        return;
    }
  }

  std::string& out_;
};
}  // namespace

std::unique_ptr<PellithTable> ParseJson(std::string_view text) {
  Builder builder("JSON");
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  return builder.Take(parsed);
}

std::string WriteJson(const PellithTable& table) {
  std::string text;
  JsonWriter(text).Table(table, 2, 0);
  return text;
}

std::unique_ptr<PellithTable> ParseBson(std::string_view bytes) {
  Builder builder("BSON");
  const bool parsed = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::bson, true);
  return builder.Take(parsed);
}

std::string WriteBson(const PellithTable& table) {
  std::string bytes;
  BsonWriter(bytes).Table(table, 1);
  return bytes;
}

}  // namespace pellith
