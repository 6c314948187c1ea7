/*
 * Converts between document text or bytes and Serialization values on behalf of the Lua binding.
 * The parse functions wrap a parser's object in a Value, and the writers demand an object root
 * before they call the matching document writer. Loading an asset goes through the value cache
 * instead.
 */
#include "foundation/serialization_module/SerializationModule.h"
#include <memory>
#include <sstream>
#include "foundation/Documents.h"
#include "foundation/Exception.h"
#include "foundation/resources/ValueResource.h"

namespace SerializationModule {

Serialization::Value LoadAsset(const std::string& uri) {
  // The handle ends with the call, but the returned Value still refers to the cached tree, so a
  // change made through it shows to the resource's other users.
  const ResourceHandle<Serialization::Value> handle = ValueCache().Get(uri);
  return *handle;
}

Serialization::Value ParseJsonText(const std::string& text) {
  return Serialization::Value::FromObject(ParseJson(text.data(), text.size()));
}

Serialization::Value ParseBsonBytes(const LuaByteBuffer& bytes) {
  return Serialization::Value::FromObject(ParseBson(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Serialization::Value ParseTomlText(const std::string& text) {
  std::istringstream in(text);
  return Serialization::Value::FromObject(ParseToml(in));
}

Serialization::Value NewObject() { return Serialization::Value::NewObject(); }

std::string ToTomlText(const Serialization::Value& value) {
  Serialization::Object* object = nullptr;
  if (!value.TryAsObject(&object)) throw Exception("Only an Object value can be converted to toml");
  std::ostringstream out;
  ToToml(out, *object);
  return out.str();
}

std::string ToJsonText(const Serialization::Value& value) {
  Serialization::Object* object = nullptr;
  if (!value.TryAsObject(&object)) throw Exception("Only an Object value can be converted to json");
  std::unique_ptr<char[]> buffer;
  std::uint64_t length = 0;
  // ToJson allocates the buffer and reports its length; building the string from both needs no
  // terminating zero.
  ToJson(&buffer, &length, *object);
  return std::string(buffer.get(), length);
}

LuaByteBuffer ToBsonBytes(const Serialization::Value& value) {
  Serialization::Object* object = nullptr;
  if (!value.TryAsObject(&object)) throw Exception("The root of a BSON document must be an Object");
  std::unique_ptr<char[]> buffer;
  std::uint64_t length = 0;
  ToBson(&buffer, &length, *object);
  // The byte buffer copies the range, so the temporary may be freed on return.
  return LuaByteBuffer(buffer.get(), length);
}

}  // namespace SerializationModule
