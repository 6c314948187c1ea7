#pragma once
// Small converters that property readers share.
#include <string>
#include "foundation/StructureState.h"
#include "foundation/ValueQuery.h"

// The string node the query stands on; otherwise throws Exception
// "Expect<String>: " + context.
Serialization::String& ExpectString(const ValueQuery& query, const std::string& context);

// The structure reader of type T, specialised for each structured type:
// `static bool Read(Serialization::ParserState& state, T* target)`, false
// when the data does not describe a T.
template <typename T>
struct StructureReader;

// Reads the query's value into *target through T's structure reader; does
// nothing when the query is not ok. When the reader fails: with `required`
// throws Exception "Error durring parsing: Complex value is required",
// otherwise clears the query's ok.
template <typename T>
void ValueQuery::ReadStructure(ValueQuery& query, T* target, bool required) {
  if (!query.ok) return;
  const std::unique_ptr<Serialization::StructureState> state = Serialization::StructureState::Create(query.current);
  if (StructureReader<T>::Read(*state, target)) return;
  if (required) state->Error("Complex value is required");
  query.ok = false;
}

// The same under a shorter name.
template <typename T>
void ReadStructure(ValueQuery& query, T* target, bool required) {
  ValueQuery::ReadStructure(query, target, required);
}
