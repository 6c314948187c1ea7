#pragma once
// TOML, JSON and BSON documents to and from object values, through the
// value library. Every document root is an object.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include "foundation/Value.h"

// Parse failures throw Exception with the library's message; wrap results
// with Serialization::Value::FromObject (or FromImpl, which copies).
Serialization::Object ParseToml(std::istream& in);
Serialization::Object ParseJson(const char* data, std::uint64_t length);
Serialization::Object ParseBson(const char* data, std::uint64_t length);

// Members in the object's order; numbers keep their form; nil members are
// left out. Writers throw Exception when the library cannot write.
void ToToml(std::ostream& out, const Serialization::Object& object);
void ToJson(std::unique_ptr<char[]>* buffer, std::uint64_t* length, const Serialization::Object& object);
void ToBson(std::unique_ptr<char[]>* buffer, std::uint64_t* length, const Serialization::Object& object);
