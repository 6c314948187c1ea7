#pragma once
// What the Lua module "serialization" does, apart from its binding.
#include <string>
#include "foundation/Value.h"
#include "foundation/serialization_module/LuaByteBuffer.h"

namespace SerializationModule {

// The value cache's tree of the resource (shared, not copied).
Serialization::Value LoadAsset(const std::string& uri);

// Document text or bytes as a new tree that shares nothing.
Serialization::Value ParseJsonText(const std::string& text);
Serialization::Value ParseBsonBytes(const LuaByteBuffer& bytes);
Serialization::Value ParseTomlText(const std::string& text);
Serialization::Value NewObject();

// An object value as TOML text, JSON text or BSON bytes; any other kind
// throws Exception.
std::string ToTomlText(const Serialization::Value& value);
std::string ToJsonText(const Serialization::Value& value);
LuaByteBuffer ToBsonBytes(const Serialization::Value& value);

}  // namespace SerializationModule
