#pragma once
// The outside value library Pellith, bound by export name on first use and
// never unloaded, and the conversion between its values and ours.
#include <cstdint>
#include <type_traits>
#include "foundation/Value.h"

namespace Pellith {
// Owned by the library; the engine only passes them back.
struct Value;
struct Table;
struct Array;

// Text as the library takes and gives it: not zero-terminated.
struct Slice {
  const char* data;
  std::uint64_t length;
};

struct KeyList {
  Slice* keys;
  std::uint64_t count;
};

// Kinds that ValueType reports; any other is read as nil.
enum : std::uint32_t {
  KindString = 0,
  KindInteger = 1,
  KindFloat = 2,
  KindBoolean = 3,
  KindDatetime = 4,
  KindArray = 5,
  KindTable = 6,
};
}  // namespace Pellith

// The 40 exports in binding order.
#define PELLITH_EXPORTS(X)                                                                \
  X(ValueType, std::uint32_t (*)(const Pellith::Value*))                                  \
  X(ValueLookup, const Pellith::Value* (*)(const Pellith::Table*, const Pellith::Slice*)) \
  X(FreeValue, void (*)(Pellith::Value*))                                                 \
  X(CreateTable, Pellith::Value* (*)())                                                   \
  X(ValueTable, const Pellith::Table* (*)(const Pellith::Value*))                         \
  X(ValueTableMut, Pellith::Table* (*)(Pellith::Value*))                                  \
  X(CreateArray, Pellith::Value* (*)())                                                   \
  X(ValueArray, const Pellith::Array* (*)(const Pellith::Value*))                         \
  X(ValueArrayMut, Pellith::Array* (*)(Pellith::Value*))                                  \
  X(CreateString, Pellith::Value* (*)(const Pellith::Slice*))                             \
  X(ValueString, Pellith::Slice (*)(const Pellith::Value*))                               \
  X(CreateInteger, Pellith::Value* (*)(std::int64_t))                                     \
  X(ValueInteger, std::int64_t (*)(const Pellith::Value*))                                \
  X(CreateFloat, Pellith::Value* (*)(double))                                             \
  X(ValueFloat, double (*)(const Pellith::Value*))                                        \
  X(CreateBoolean, Pellith::Value* (*)(bool))                                             \
  X(ValueBoolean, bool (*)(const Pellith::Value*))                                        \
  X(CreateDatetime, Pellith::Value* (*)(const Pellith::Slice*))                           \
  X(ValueDatetime, Pellith::Slice (*)(const Pellith::Value*))                             \
  X(WrapTable, Pellith::Value* (*)(Pellith::Table*))                                      \
  X(ParseTable, Pellith::Table* (*)(const Pellith::Slice*, Pellith::Value**))             \
  X(SerializeTable, Pellith::Value* (*)(const Pellith::Table*))                           \
  X(FreeTable, void (*)(Pellith::Table*))                                                 \
  X(TableKeyCount, std::uint64_t (*)(const Pellith::Table*))                              \
  X(TableKeys, void (*)(const Pellith::Table*, Pellith::KeyList*))                        \
  X(TableGet, const Pellith::Value* (*)(const Pellith::Table*, const Pellith::Slice*))    \
  X(TableGetMut, Pellith::Value* (*)(Pellith::Table*, const Pellith::Slice*))             \
  X(TableSet, void (*)(Pellith::Table*, const Pellith::Slice*, Pellith::Value*))          \
  X(TableRemove, bool (*)(Pellith::Table*, const Pellith::Slice*))                        \
  X(ArrayCount, std::uint64_t (*)(const Pellith::Array*))                                 \
  X(ArrayGet, const Pellith::Value* (*)(const Pellith::Array*, std::uint64_t))            \
  X(ArrayGetMut, Pellith::Value* (*)(Pellith::Array*, std::uint64_t))                     \
  X(ArrayPush, void (*)(Pellith::Array*, Pellith::Value*))                                \
  X(ArrayPop, Pellith::Value* (*)(Pellith::Array*))                                       \
  X(ParseTableJSON, Pellith::Table* (*)(const Pellith::Slice*, Pellith::Value**))         \
  X(SerializeTableJSON, Pellith::Slice (*)(const Pellith::Table*))                        \
  X(FreeJSONData, void (*)(Pellith::Slice*))                                              \
  X(ParseTableBSON, Pellith::Table* (*)(const Pellith::Slice*, Pellith::Value**))         \
  X(SerializeTableBSON, Pellith::Slice (*)(const Pellith::Table*))                        \
  X(FreeBSONData, void (*)(Pellith::Slice*))

struct PellithFunctions {
#define PELLITH_FIELD(name, type) std::type_identity_t<type> name = nullptr;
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
