/*
 * Publishes the functions of SerializationModule to Lua through luabind, with a value class whose
 * toml, json, bson and lua properties convert when they are read. BindSerialization first makes
 * sure the byte buffer class is known to the state, because parse_bson and the bson property pass
 * it across the boundary.
 */
#include "foundation/serialization_module/SerializationBindings.h"
#include <luabind/luabind.hpp>
#include <luabind/detail/class_registry.hpp>
#include "foundation/ValueLua.h"
#include "foundation/serialization_module/SerializationModule.h"

namespace {
luabind::object ToLua(lua_State* L, const Serialization::Value& value) { return Serialization::ValueToLua(L, value); }

// Same conversion as ToLua with the arguments swapped: a property getter takes the object first,
// and luabind supplies the lua_State itself.
luabind::object LuaProperty(const Serialization::Value& value, lua_State* L) {
  return Serialization::ValueToLua(L, value);
}

Serialization::Value FromLua(const luabind::object& value) { return Serialization::ValueFromLua(value); }

// The class registry belongs to one lua_State, so the answer holds for this L only.
bool IsRegistered(lua_State* L, const std::type_info& type) {
  return luabind::detail::class_registry::get_registry(L)->find_class(luabind::type_id(type)) != nullptr;
}
}  // namespace

void BindSerialization(lua_State* L) {
  using namespace luabind;
  using namespace SerializationModule;
  if (!IsRegistered(L, typeid(LuaByteBuffer))) {
    module(L, "serialization")[class_<LuaByteBuffer>("ByteBuffer")];
  }
  module(L, "serialization")[(def("load_asset", &LoadAsset), def("to_lua", &ToLua), def("from_lua", &FromLua),
                              def("parse_json", &ParseJsonText), def("parse_bson", &ParseBsonBytes),
                              def("parse_toml", &ParseTomlText), def("new_object", &NewObject),
                              class_<Serialization::Value>("Value")
                                  .property("toml", &ToTomlText)
                                  .property("json", &ToJsonText)
                                  .property("bson", &ToBsonBytes)
                                  .property("lua", &LuaProperty))];
}
