/*
 * Registers the utility classes, free functions and functor classes with luabind, straight into
 * the global scope. Small wrapper functions adapt the generators and random ranges to __call, and
 * one template produces the class for each functor signature. A script therefore calls a
 * generator, a range or a functor like a function, while luabind converts the arguments and the
 * result.
 */
#include <string>
#include <luabind/luabind.hpp>
#include "runtime/scripting/LuaFunctor.h"
#include "runtime/scripting/LuaUtilities.h"
#include "runtime/scripting/ScriptBindings.h"

namespace {

// A double represents the whole unsigned 32-bit range exactly, so large outputs reach Lua
// unchanged.
double NextPrng(Prng& prng) { return prng.Next(); }
double NextNdRandom(NdRandom& device) { return device.Next(); }
// Draw is overloaded on the generator type, so a separate function for each generator gives
// luabind an unambiguous address to bind.
int DrawI32WithPrng(RandI32& rand, Prng& generator) { return rand.Draw(generator); }
int DrawI32WithNd(RandI32& rand, NdRandom& generator) { return rand.Draw(generator); }
double DrawF64WithPrng(RandF64& rand, Prng& generator) { return rand.Draw(generator); }
double DrawF64WithNd(RandF64& rand, NdRandom& generator) { return rand.Draw(generator); }

template <class Functor>
std::string FunctorText(const Functor&) {
  return "LuaFunctor\n";
}

// Call takes the lua_State first, which luabind fills in itself. A script passes only the
// remaining arguments, so "LuaFunctorobject_object" is called with one value.
template <class Functor>
luabind::scope FunctorClass(const char* name) {
  return luabind::class_<Functor>(name).def("__call", &Functor::Call).def("__tostring", &FunctorText<Functor>);
}

}  // namespace

void BindUtilities(lua_State* L) {
  using namespace luabind;
  // The outer parentheses keep the commas as luabind's operator for chaining scopes. Where a range
  // has two __call entries, luabind picks one by the generator passed. Properties are read without
  // a call, as in stack.top, whereas stack:pop() is a method.
  module(
      L)[(class_<Prng>("Prng").def(constructor<>()).def(constructor<double>()).def("__call", &NextPrng),
          class_<NdRandom>("NdRandom").def(constructor<>()).def("__call", &NextNdRandom),
          class_<RandI32>("RandI32")
              .def(constructor<double, double>())
              .def("__call", &DrawI32WithPrng)
              .def("__call", &DrawI32WithNd),
          class_<RandF64>("RandF64")
              .def(constructor<double, double>())
              .def("__call", &DrawF64WithPrng)
              .def("__call", &DrawF64WithNd),
          def("message_box", &ShowMessageBox), def("snake_to_camel", &SnakeToCamel), def("get_env_var", &GetEnvVar),
          class_<LuaStack>("Stack")
              .def(constructor<>())
              .def("push", &LuaStack::Push)
              .property("top", &LuaStack::Top)
              .def("pop", &LuaStack::Pop),
          class_<LuaStringBuilder>("StringBuilder")
              .def(constructor<>())
              .def("append", &LuaStringBuilder::Append)
              .def("clear", &LuaStringBuilder::Clear)
              .property("result", &LuaStringBuilder::Result),
          class_<HandleWrapper>("HandleWrapper"), FunctorClass<LuaFunctorInt>("LuaFunctorint"),
          FunctorClass<LuaFunctorString>("LuaFunctorstring"), FunctorClass<LuaFunctorOptString>("LuaFunctoroptstring"),
          FunctorClass<LuaFunctorOptStringObjectObject>("LuaFunctoroptstring_object_object"),
          FunctorClass<LuaFunctorStringPair>("LuaFunctorstringpair"),
          FunctorClass<LuaFunctorObjectPair>("LuaFunctorobjectpair"),
          FunctorClass<LuaFunctorObjectPairObject>("LuaFunctorobjectpair_object"),
          FunctorClass<LuaFunctorObjectPairObjectObject>("LuaFunctorobjectpair_object_object"),
          FunctorClass<LuaFunctorObject>("LuaFunctorobject"),
          FunctorClass<LuaFunctorObjectObject>("LuaFunctorobject_object"),
          FunctorClass<LuaFunctorObjectObjectObject>("LuaFunctorobject_object_object"))];
}
