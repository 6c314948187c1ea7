#pragma once
// Pellith: a value library for TOML, JSON and BSON documents. Values,
// tables and arrays are opaque and owned by the library; text crosses as
// slices that are not zero-terminated. No exception leaves a function:
// parse failures come back through the error value, other failures as null
// or zero results.
#include <cstdint>

#define PELLITH_API extern "C" __attribute__((visibility("default")))

struct PellithValue;
struct PellithTable;
struct PellithArray;

struct PellithSlice {
  const char* data;
  std::uint64_t length;
};

// Room for TableKeys: count slices at keys.
struct PellithKeyList {
  PellithSlice* keys;
  std::uint64_t count;
};

enum PellithKind : std::uint32_t {
  PellithString = 0,
  PellithInteger = 1,
  PellithFloat = 2,
  PellithBoolean = 3,
  PellithDatetime = 4,
  PellithArrayKind = 5,
  PellithTableKind = 6,
  PellithNull = 7,  // JSON and BSON null; TOML writes leave it out
};

// Documents nest at most this deep (tables and arrays); deeper input is a
// parse error.
constexpr std::uint32_t pellithMaxDepth = 256;

PELLITH_API std::uint32_t ValueType(const PellithValue* value);
// The value at a dotted path ("a.b.c") below a table; null when absent.
PELLITH_API const PellithValue* ValueLookup(const PellithTable* table, const PellithSlice* path);
PELLITH_API void FreeValue(PellithValue* value);

PELLITH_API PellithValue* CreateTable();
PELLITH_API const PellithTable* ValueTable(const PellithValue* value);
PELLITH_API PellithTable* ValueTableMut(PellithValue* value);
PELLITH_API PellithValue* CreateArray();
PELLITH_API const PellithArray* ValueArray(const PellithValue* value);
PELLITH_API PellithArray* ValueArrayMut(PellithValue* value);
PELLITH_API PellithValue* CreateString(const PellithSlice* text);
PELLITH_API PellithSlice ValueString(const PellithValue* value);
PELLITH_API PellithValue* CreateInteger(std::int64_t value);
PELLITH_API std::int64_t ValueInteger(const PellithValue* value);
PELLITH_API PellithValue* CreateFloat(double value);
PELLITH_API double ValueFloat(const PellithValue* value);
PELLITH_API PellithValue* CreateBoolean(bool value);
PELLITH_API bool ValueBoolean(const PellithValue* value);
// A TOML date, time or date-time from its text; null when the text is none.
PELLITH_API PellithValue* CreateDatetime(const PellithSlice* text);
PELLITH_API PellithSlice ValueDatetime(const PellithValue* value);
// A value that takes over a table (as ParseTable returns it).
PELLITH_API PellithValue* WrapTable(PellithTable* table);

// TOML text to a new table; null and *error = a new string value on failure.
PELLITH_API PellithTable* ParseTable(const PellithSlice* text, PellithValue** error);
// A new string value holding the table as TOML; null on failure.
PELLITH_API PellithValue* SerializeTable(const PellithTable* table);
PELLITH_API void FreeTable(PellithTable* table);
PELLITH_API std::uint64_t TableKeyCount(const PellithTable* table);
// Writes up to list->count keys; they stay valid while the table is unchanged.
PELLITH_API void TableKeys(const PellithTable* table, PellithKeyList* list);
PELLITH_API const PellithValue* TableGet(const PellithTable* table, const PellithSlice* key);
PELLITH_API PellithValue* TableGetMut(PellithTable* table, const PellithSlice* key);
// The table takes the value (null is stored as a null value).
PELLITH_API void TableSet(PellithTable* table, const PellithSlice* key, PellithValue* value);
// Removes and frees a member; true when there was one.
PELLITH_API bool TableRemove(PellithTable* table, const PellithSlice* key);
PELLITH_API std::uint64_t ArrayCount(const PellithArray* array);
PELLITH_API const PellithValue* ArrayGet(const PellithArray* array, std::uint64_t index);
PELLITH_API PellithValue* ArrayGetMut(PellithArray* array, std::uint64_t index);
// The array takes the value (null is stored as a null value).
PELLITH_API void ArrayPush(PellithArray* array, PellithValue* value);
// The last element, now owned by the caller; null when empty.
PELLITH_API PellithValue* ArrayPop(PellithArray* array);

PELLITH_API PellithTable* ParseTableJSON(const PellithSlice* text, PellithValue** error);
// JSON text owned by the library until FreeJSONData; {null, 0} on failure.
PELLITH_API PellithSlice SerializeTableJSON(const PellithTable* table);
PELLITH_API void FreeJSONData(PellithSlice* data);
PELLITH_API PellithTable* ParseTableBSON(const PellithSlice* bytes, PellithValue** error);
PELLITH_API PellithSlice SerializeTableBSON(const PellithTable* table);
PELLITH_API void FreeBSONData(PellithSlice* data);
