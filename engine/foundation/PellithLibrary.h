#pragma once
// The outside value library Pellith, bound by export name on first use and
// never unloaded, and the conversion between its values and ours.
#include <cstdint>
#include "foundation/Value.h"

// The library's own declaration of its C interface: the engine calls each
// export through exactly the function type the library defines.
#include "pellith/Pellith.h"

namespace Pellith {
// Owned by the library; the engine only passes them back.
using Value = PellithValue;
using Table = PellithTable;
using Array = PellithArray;
// Text as the library takes and gives it: not zero-terminated.
using Slice = PellithSlice;
using KeyList = PellithKeyList;

// Kinds that ValueType reports; any other is read as nil.
enum : std::uint32_t {
  KindString = PellithString,
  KindInteger = PellithInteger,
  KindFloat = PellithFloat,
  KindBoolean = PellithBoolean,
  KindDatetime = PellithDatetime,
  KindArray = PellithArrayKind,
  KindTable = PellithTableKind,
};
}  // namespace Pellith

// The 40 exports in binding order.
#define PELLITH_EXPORTS(X) \
  X(ValueType)             \
  X(ValueLookup)           \
  X(FreeValue)             \
  X(CreateTable)           \
  X(ValueTable)            \
  X(ValueTableMut)         \
  X(CreateArray)           \
  X(ValueArray)            \
  X(ValueArrayMut)         \
  X(CreateString)          \
  X(ValueString)           \
  X(CreateInteger)         \
  X(ValueInteger)          \
  X(CreateFloat)           \
  X(ValueFloat)            \
  X(CreateBoolean)         \
  X(ValueBoolean)          \
  X(CreateDatetime)        \
  X(ValueDatetime)         \
  X(WrapTable)             \
  X(ParseTable)            \
  X(SerializeTable)        \
  X(FreeTable)             \
  X(TableKeyCount)         \
  X(TableKeys)             \
  X(TableGet)              \
  X(TableGetMut)           \
  X(TableSet)              \
  X(TableRemove)           \
  X(ArrayCount)            \
  X(ArrayGet)              \
  X(ArrayGetMut)           \
  X(ArrayPush)             \
  X(ArrayPop)              \
  X(ParseTableJSON)        \
  X(SerializeTableJSON)    \
  X(FreeJSONData)          \
  X(ParseTableBSON)        \
  X(SerializeTableBSON)    \
  X(FreeBSONData)

struct PellithFunctions {
#define PELLITH_FIELD(name) decltype(&::name) name = nullptr;
  PELLITH_EXPORTS(PELLITH_FIELD)
#undef PELLITH_FIELD
};

class PellithLibrary {
 public:
  static constexpr const char* libraryName = "Pellith.dll";

  // The bound table; binds on first use. A missing library or export throws
  // HRESULTException of the last error, and the next call tries again.
  static const PellithFunctions& Instance();

  // Loads a library and binds the 40 exports in order.
  static PellithFunctions Load(const char* library = libraryName);
};

// Our value of a library value (date-times become their text); nesting
// deeper than Serialization::maxDepth throws Exception.
Serialization::Value ValueFromLibraryValue(const Pellith::Value* value);
// A new library value owned by the caller (FreeValue), or null for nil.
// Nil object members are left out; nil array elements are pushed as null.
Pellith::Value* ValueToLibraryValue(const Serialization::Value& value);

// The object of a library table, and a new library value holding a table of
// an object's members; both with the depth rule above.
Serialization::Object ObjectFromLibraryTable(const PellithFunctions& f, const Pellith::Table* table);
Pellith::Value* LibraryTableOf(const PellithFunctions& f, const Serialization::Object& object);
