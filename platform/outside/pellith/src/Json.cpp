#include <limits>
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

json ToJson(const PellithValue& value, std::uint32_t depth) {
  switch (value.kind) {
    case PellithTableKind: {
      CheckDepth(depth);
      json out = json::object();
      for (const auto& [key, member] : value.table.members) out[key] = ToJson(*member, depth + 1);
      return out;
    }
    case PellithArrayKind: {
      CheckDepth(depth);
      json out = json::array();
      for (const auto& element : value.array.items) out.push_back(ToJson(*element, depth + 1));
      return out;
    }
    case PellithString:
    case PellithDatetime:
      return value.text;
    case PellithInteger:
      return value.integer;
    case PellithFloat:
      return value.number;
    case PellithBoolean:
      return value.boolean;
    default:
      return nullptr;
  }
}

json TableToJson(const PellithTable& table) {
  json out = json::object();
  for (const auto& [key, member] : table.members) out[key] = ToJson(*member, 2);
  return out;
}
}  // namespace

std::unique_ptr<PellithTable> ParseJson(std::string_view text) {
  Builder builder("JSON");
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  return builder.Take(parsed);
}

std::string WriteJson(const PellithTable& table) {
  return TableToJson(table).dump(4, ' ', false, json::error_handler_t::replace);
}

std::unique_ptr<PellithTable> ParseBson(std::string_view bytes) {
  Builder builder("BSON");
  const bool parsed = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::bson, true);
  return builder.Take(parsed);
}

std::string WriteBson(const PellithTable& table) {
  const std::vector<std::uint8_t> bytes = json::to_bson(TableToJson(table));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace pellith
