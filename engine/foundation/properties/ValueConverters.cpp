/*
 * Gives callers the string node behind a query, or throws when there is none.
 */
#include "foundation/properties/ValueConverters.h"
#include "foundation/Exception.h"

Serialization::String& ExpectString(const ValueQuery& query, const std::string& context) {
  Serialization::String* node = nullptr;
  if (!query.ok || !query.current.TryAsString(&node)) throw Exception("Expect<String>: " + context);
  return *node;
}
