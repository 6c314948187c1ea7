#include <cstring>
#include <new>
#include "Values.h"

using namespace pellith;

namespace pellith {
PellithValue* ErrorValue(const std::string& message) noexcept {
  try {
    auto v = Make(PellithString);
    v->text = message;
    return v.release();
  } catch (...) {
    return nullptr;
  }
}

PellithSlice OwnedSlice(const char* data, std::size_t length) {
  char* copy = new char[length ? length : 1];
  if (length) std::memcpy(copy, data, length);
  return {copy, length};
}
}  // namespace pellith

namespace {
template <typename F>
auto Guard(F&& f, decltype(f()) failed) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return failed;
  }
}

std::unique_ptr<PellithValue> Adopt(PellithValue* value) {
  return value ? std::unique_ptr<PellithValue>(value) : Make(PellithNull);
}

template <typename Parse>
PellithTable* ParseWith(Parse parse, const PellithSlice* text, PellithValue** error) noexcept {
  if (error) *error = nullptr;
  try {
    if (!text || (!text->data && text->length)) throw std::invalid_argument("no document given");
    return parse(View(text)).release();
  } catch (const std::bad_alloc&) {
    if (error) *error = ErrorValue("out of memory while reading the document");
  } catch (const std::exception& e) {
    if (error) *error = ErrorValue(e.what());
  } catch (...) {
    if (error) *error = ErrorValue("unknown failure while reading the document");
  }
  return nullptr;
}
}  // namespace

PELLITH_API std::uint32_t ValueType(const PellithValue* value) { return value ? value->kind : PellithNull; }

PELLITH_API const PellithValue* ValueLookup(const PellithTable* table, const PellithSlice* path) {
  return Guard(
      [&]() -> const PellithValue* {
        std::string_view rest = View(path);
        const PellithValue* found = nullptr;
        while (table) {
          const auto dot = rest.find('.');
          const auto it = table->members.find(rest.substr(0, dot));
          if (it == table->members.end()) return nullptr;
          found = it->second.get();
          if (dot == std::string_view::npos) return found;
          rest.remove_prefix(dot + 1);
          table = found->kind == PellithTableKind ? &found->table : nullptr;
        }
        return nullptr;
      },
      nullptr);
}

PELLITH_API void FreeValue(PellithValue* value) { delete value; }

PELLITH_API PellithValue* CreateTable() {
  return Guard([] { return Make(PellithTableKind).release(); }, nullptr);
}
PELLITH_API const PellithTable* ValueTable(const PellithValue* value) {
  return value && value->kind == PellithTableKind ? &value->table : nullptr;
}
PELLITH_API PellithTable* ValueTableMut(PellithValue* value) {
  return value && value->kind == PellithTableKind ? &value->table : nullptr;
}
PELLITH_API PellithValue* CreateArray() {
  return Guard([] { return Make(PellithArrayKind).release(); }, nullptr);
}
PELLITH_API const PellithArray* ValueArray(const PellithValue* value) {
  return value && value->kind == PellithArrayKind ? &value->array : nullptr;
}
PELLITH_API PellithArray* ValueArrayMut(PellithValue* value) {
  return value && value->kind == PellithArrayKind ? &value->array : nullptr;
}

PELLITH_API PellithValue* CreateString(const PellithSlice* text) {
  return Guard(
      [&] {
        auto v = Make(PellithString);
        v->text = std::string(View(text));
        return v.release();
      },
      nullptr);
}
PELLITH_API PellithSlice ValueString(const PellithValue* value) {
  if (!value || value->kind != PellithString) return {nullptr, 0};
  return SliceOf(value->text);
}

PELLITH_API PellithValue* CreateInteger(std::int64_t integer) {
  return Guard(
      [&] {
        auto v = Make(PellithInteger);
        v->integer = integer;
        return v.release();
      },
      nullptr);
}
PELLITH_API std::int64_t ValueInteger(const PellithValue* value) {
  return value && value->kind == PellithInteger ? value->integer : 0;
}

PELLITH_API PellithValue* CreateFloat(double number) {
  return Guard(
      [&] {
        auto v = Make(PellithFloat);
        v->number = number;
        return v.release();
      },
      nullptr);
}
PELLITH_API double ValueFloat(const PellithValue* value) {
  return value && value->kind == PellithFloat ? value->number : 0.0;
}

PELLITH_API PellithValue* CreateBoolean(bool boolean) {
  return Guard(
      [&] {
        auto v = Make(PellithBoolean);
        v->boolean = boolean;
        return v.release();
      },
      nullptr);
}
PELLITH_API bool ValueBoolean(const PellithValue* value) {
  return value && value->kind == PellithBoolean && value->boolean;
}

PELLITH_API PellithValue* CreateDatetime(const PellithSlice* text) {
  return Guard(
      [&]() -> PellithValue* {
        std::string canonical;
        if (!CanonicalDatetime(View(text), &canonical)) return nullptr;
        auto v = Make(PellithDatetime);
        v->text = std::move(canonical);
        return v.release();
      },
      nullptr);
}
PELLITH_API PellithSlice ValueDatetime(const PellithValue* value) {
  if (!value || value->kind != PellithDatetime) return {nullptr, 0};
  return SliceOf(value->text);
}

PELLITH_API PellithValue* WrapTable(PellithTable* table) {
  if (!table) return nullptr;
  return Guard(
      [&] {
        auto v = Make(PellithTableKind);
        v->table = std::move(*table);
        delete table;
        return v.release();
      },
      nullptr);
}

PELLITH_API PellithTable* ParseTable(const PellithSlice* text, PellithValue** error) {
  return ParseWith(ParseToml, text, error);
}

PELLITH_API PellithValue* SerializeTable(const PellithTable* table) {
  if (!table) return nullptr;
  return Guard(
      [&] {
        auto v = Make(PellithString);
        v->text = WriteToml(*table);
        return v.release();
      },
      nullptr);
}

PELLITH_API void FreeTable(PellithTable* table) { delete table; }

PELLITH_API std::uint64_t TableKeyCount(const PellithTable* table) { return table ? table->members.size() : 0; }

PELLITH_API void TableKeys(const PellithTable* table, PellithKeyList* list) {
  if (!table || !list || !list->keys) return;
  std::uint64_t i = 0;
  for (const auto& member : table->members) {
    if (i >= list->count) break;
    list->keys[i++] = SliceOf(member.first);
  }
}

PELLITH_API const PellithValue* TableGet(const PellithTable* table, const PellithSlice* key) {
  if (!table) return nullptr;
  return Guard(
      [&]() -> const PellithValue* {
        const auto it = table->members.find(View(key));
        return it == table->members.end() ? nullptr : it->second.get();
      },
      nullptr);
}

PELLITH_API PellithValue* TableGetMut(PellithTable* table, const PellithSlice* key) {
  if (!table) return nullptr;
  return Guard(
      [&]() -> PellithValue* {
        const auto it = table->members.find(View(key));
        return it == table->members.end() ? nullptr : it->second.get();
      },
      nullptr);
}

PELLITH_API void TableSet(PellithTable* table, const PellithSlice* key, PellithValue* value) {
  std::unique_ptr<PellithValue> owned(value);
  if (!table) return;
  try {
    auto adopted = owned ? std::move(owned) : Make(PellithNull);
    table->members.insert_or_assign(std::string(View(key)), std::move(adopted));
  } catch (...) {
    // The value is freed; the table is unchanged.
  }
}

PELLITH_API bool TableRemove(PellithTable* table, const PellithSlice* key) {
  if (!table) return false;
  return Guard(
      [&] {
        const auto it = table->members.find(View(key));
        if (it == table->members.end()) return false;
        table->members.erase(it);
        return true;
      },
      false);
}

PELLITH_API std::uint64_t ArrayCount(const PellithArray* array) { return array ? array->items.size() : 0; }

PELLITH_API const PellithValue* ArrayGet(const PellithArray* array, std::uint64_t index) {
  return array && index < array->items.size() ? array->items[index].get() : nullptr;
}

PELLITH_API PellithValue* ArrayGetMut(PellithArray* array, std::uint64_t index) {
  return array && index < array->items.size() ? array->items[index].get() : nullptr;
}

PELLITH_API void ArrayPush(PellithArray* array, PellithValue* value) {
  std::unique_ptr<PellithValue> owned(value);
  if (!array) return;
  try {
    array->items.push_back(owned ? std::move(owned) : Adopt(nullptr));
  } catch (...) {
  }
}

PELLITH_API PellithValue* ArrayPop(PellithArray* array) {
  if (!array || array->items.empty()) return nullptr;
  PellithValue* last = array->items.back().release();
  array->items.pop_back();
  return last;
}

PELLITH_API PellithTable* ParseTableJSON(const PellithSlice* text, PellithValue** error) {
  return ParseWith(ParseJson, text, error);
}

PELLITH_API PellithSlice SerializeTableJSON(const PellithTable* table) {
  if (!table) return {nullptr, 0};
  return Guard(
      [&] {
        const std::string text = WriteJson(*table);
        return OwnedSlice(text.data(), text.size());
      },
      PellithSlice{nullptr, 0});
}

PELLITH_API void FreeJSONData(PellithSlice* data) {
  if (!data) return;
  delete[] data->data;
  *data = {nullptr, 0};
}

PELLITH_API PellithTable* ParseTableBSON(const PellithSlice* bytes, PellithValue** error) {
  return ParseWith(ParseBson, bytes, error);
}

PELLITH_API PellithSlice SerializeTableBSON(const PellithTable* table) {
  if (!table) return {nullptr, 0};
  return Guard(
      [&] {
        const std::string bytes = WriteBson(*table);
        return OwnedSlice(bytes.data(), bytes.size());
      },
      PellithSlice{nullptr, 0});
}

PELLITH_API void FreeBSONData(PellithSlice* data) {
  if (!data) return;
  delete[] data->data;
  *data = {nullptr, 0};
}
