#pragma once
// Small converters that property readers share.
#include <string>
#include "foundation/ValueQuery.h"

// The string node the query stands on; otherwise throws Exception
// "Expect<String>: " + context.
Serialization::String& ExpectString(const ValueQuery& query, const std::string& context);
