/*
 * Exposes FMOD Studio to Lua as the module "fmod". A method call goes through a thin wrapper: Lua
 * numbers are clamped to FMOD's types, the FMOD member runs on the handle's pointer, and the
 * outputs become Lua values or tables. The wrapper returns a Results, which a luabind converter
 * spreads over the stack as the FMOD code followed by the outputs, so scripts receive failures as
 * codes and can pass them to check_result. Get, Set and Do cover members with simple signatures;
 * the others have wrappers of their own.
 */
#include "input/sound/FmodBindings.h"
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include <ostream>
#include <string>
#include <vector>
#include "foundation/Exception.h"
#include "input/sound/SoundSystem.h"
#include "runtime/math/MathTypes.h"
#include "win32/Guid.h"

namespace fmodlua {

// A Studio object as Lua holds it. It owns nothing: the handle is checked
// by FMOD on every call, so one that outlives its object only gives
// FMOD_ERR_INVALID_HANDLE.
template <typename T>
struct Handle {
  // HandleObject gives nil for a null pointer, and the Lua classes have no constructor, so a
  // script cannot come to hold a handle with a null pointer.
  T* ptr = nullptr;
};

// A type in this namespace around FMOD's plain struct, so that luabind's operator bindings find
// the == and << below by argument-dependent lookup. GUID() in Lua starts with all bytes zero.
struct Guid {
  FMOD_GUID value{};
};

// Comparing bytes is exact because the struct has no padding: 4 + 2 + 2 + 8 bytes make 16.
bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a.value, &b.value, sizeof a.value) == 0; }

// "{" + the lower-case RPC text + "}".
std::ostream& operator<<(std::ostream& out, const Guid& guid) {
  UUID uuid{};
  static_assert(sizeof uuid == sizeof guid.value);
  // UUID and FMOD_GUID have the same field layout, so copying the bytes converts one to the other
  // without reading an object through a foreign type.
  std::memcpy(&uuid, &guid.value, sizeof uuid);
  RPC_CSTR text = nullptr;
  if (UuidToStringA(&uuid, &text) != RPC_S_OK) return out << "{}";
  out << '{' << reinterpret_cast<const char*>(text) << '}';
  // The RPC runtime allocated the text, so it must also free it, and only after the stream has
  // taken the characters. The failure path above has nothing to free.
  RpcStringFreeA(&text);
  return out;
}

// What a method returns: the result code, then the outputs.
class Results {
 public:
  // The code is stored first, so whatever is added later lands behind it in the order Lua sees.
  Results(lua_State* L, FMOD_RESULT result) : L_(L) { Number(static_cast<int>(result)); }

  // A double holds each 32-bit int and each float exactly, so nothing is lost on the way to Lua.
  Results& Number(double value) { return Add(luabind::object(L_, value)); }
  Results& Bool(bool value) { return Add(luabind::object(L_, value)); }
  Results& Text(const std::string& value) { return Add(luabind::object(L_, value)); }
  // A default-built luabind object refers to no Lua value and cannot stand for nil. So nil is
  // pushed, captured by reference and popped, which leaves the stack at its former height.
  Results& Nil() {
    lua_pushnil(L_);
    luabind::object nil(luabind::from_stack(L_, -1));
    lua_pop(L_, 1);
    return Add(nil);
  }
  Results& Add(const luabind::object& value) {
    values_.push_back(value);
    return *this;
  }

  lua_State* State() const { return L_; }
  // Pushes in the order of adding and leaves the stored values in place. A failed get_bus thus
  // gives the script two values, the error code and then nil.
  void Push(lua_State* L) const {
    for (const luabind::object& value : values_) value.push(L);
  }

 private:
  // The state the values are created in; Push is told its target state separately.
  lua_State* L_;
  std::vector<luabind::object> values_;
};

// The code and one output.
inline Results With(lua_State* L, FMOD_RESULT result, const luabind::object& value) {
  // There is one output whatever the code says, so a script that unpacks two values gets two on
  // success and on failure.
  Results r(L, result);
  r.Add(value);
  return r;
}

}  // namespace fmodlua

namespace luabind {
// Several values on the stack, where luabind counts the results of a call.
template <>
struct default_converter<fmodlua::Results> : native_converter_base<fmodlua::Results> {
  // A negative score means no match, so luabind does not accept any Lua argument as a Results; the
  // type travels only from C++ to Lua.
  static int compute_score(lua_State*, int) { return -1; }
  // The converter base expects both directions to exist, so this returns a bare FMOD_OK even
  // though the score rules the direction out.
  fmodlua::Results from(lua_State* L, int) { return fmodlua::Results(L, FMOD_OK); }
  void to(lua_State* L, const fmodlua::Results& results) { results.Push(L); }
};
// luabind selects converters by exact type, so the const reference form needs a specialisation of
// its own and inherits the behaviour.
template <>
struct default_converter<const fmodlua::Results&> : default_converter<fmodlua::Results> {};
}  // namespace luabind

namespace fmodlua {

namespace {

namespace Studio = FMOD::Studio;
using StudioSystem = Handle<Studio::System>;
using StudioBank = Handle<Studio::Bank>;
using StudioBus = Handle<Studio::Bus>;
using StudioVCA = Handle<Studio::VCA>;
using StudioEventDescription = Handle<Studio::EventDescription>;
using StudioEventInstance = Handle<Studio::EventInstance>;
using StudioParameterInstance = Handle<Studio::ParameterInstance>;
using StudioCueInstance = Handle<Studio::CueInstance>;

// ---- Values between Lua and FMOD ----

// Lua numbers to FMOD's ints: NaN and what no int holds become values that
// every FMOD call refuses.
int ToInt(double value) {
  // The limits are compared as doubles before the cast, because casting a double that no int can
  // hold is undefined. 1e10 becomes INT_MAX, while 2.9 becomes 2 and -2.9 becomes -2, since the
  // cast drops the fraction.
  if (std::isnan(value) || value <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

// Beyond a float's range is infinite, which FMOD refuses as it does NaN.
float ToFloat(double value) {
  // The range is tested first because narrowing a double beyond it is undefined: 1e300 becomes
  // INFINITY, while 0.1 is merely rounded to a nearby float.
  if (std::isnan(value)) return NAN;
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

// The counterpart of Results::Nil for code that needs the value itself; the stack height is again
// unchanged on return.
luabind::object NilObject(lua_State* L) {
  lua_pushnil(L);
  luabind::object nil(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return nil;
}

// Null becomes nil and not a handle around null, so a script can test a lookup with a plain "if".
// The handle is stored by value, and looking up one object twice gives two Lua objects with the
// same pointer.
template <typename T>
luabind::object HandleObject(lua_State* L, T* handle) {
  return handle ? luabind::object(L, Handle<T>{handle}) : NilObject(L);
}

// FMOD vectors have no w, so it is set to zero here, and ReadAttributes ignores it on the way
// back.
Vector FromFmod(const FMOD_VECTOR& v) { return Vector(v.x, v.y, v.z, 0); }

// The keys are the ones ReadAttributes asks for, so a script can fetch the attributes, change one
// field and hand the same table to the setter.
luabind::object AttributesObject(lua_State* L, const FMOD_3D_ATTRIBUTES& a) {
  luabind::object table = luabind::newtable(L);
  table["position"] = FromFmod(a.position);
  table["velocity"] = FromFmod(a.velocity);
  table["forward"] = FromFmod(a.forward);
  table["up"] = FromFmod(a.up);
  return table;
}

// False unless every field is a math.Vector.
bool ReadAttributes(const luabind::object& table, FMOD_3D_ATTRIBUTES* out) {
  // Checked before any field is read, because indexing a value such as nil would raise a Lua error
  // instead of returning false.
  if (luabind::type(table) != LUA_TTABLE) return false;
  // The fields are filled in this order, so a table with a good position but no velocity leaves
  // the output half written. Callers must drop it when this returns false.
  const std::pair<const char*, FMOD_VECTOR*> fields[] = {
      {"position", &out->position}, {"velocity", &out->velocity}, {"forward", &out->forward}, {"up", &out->up}};
  for (const auto& [name, target] : fields) {
    // A missing key and a value of another type both give an empty optional here, without an
    // exception.
    const boost::optional<Vector> v = luabind::object_cast_nothrow<Vector>(table[name]);
    if (!v) return false;
    *target = {v->x, v->y, v->z};
  }
  return true;
}

luabind::object ParameterObject(lua_State* L, const FMOD_STUDIO_PARAMETER_DESCRIPTION& p) {
  luabind::object table = luabind::newtable(L);
  // The name is copied into a string, so the table does not depend on FMOD's memory. Null is
  // replaced first, since std::string cannot be built from it.
  table["name"] = std::string(p.name ? p.name : "");
  table["minimum"] = p.minimum;
  table["maximum"] = p.maximum;
  table["default_value"] = p.defaultvalue;
  return table;
}

// Builds a table whose "value" has a Lua type that depends on the property's type.
luabind::object UserPropertyObject(lua_State* L, const FMOD_STUDIO_USER_PROPERTY& p) {
  luabind::object table = luabind::newtable(L);
  table["name"] = std::string(p.name ? p.name : "");
  // The value members share one union, and the type says which of them may be read. A type outside
  // these cases leaves the table without a "value".
  switch (p.type) {
    case FMOD_STUDIO_USER_PROPERTY_TYPE_INTEGER:
      table["value"] = p.intvalue;
      break;
    case FMOD_STUDIO_USER_PROPERTY_TYPE_BOOLEAN:
      table["value"] = p.boolvalue;
      break;
    case FMOD_STUDIO_USER_PROPERTY_TYPE_FLOAT:
      table["value"] = p.floatvalue;
      break;
    case FMOD_STUDIO_USER_PROPERTY_TYPE_STRING:
      table["value"] = std::string(p.stringvalue ? p.stringvalue : "");
      break;
  }
  return table;
}

// Copies the counters of one buffer into a table, a snapshot that does not follow later changes;
// GetBufferUsage nests two of these.
luabind::object BufferInfoObject(lua_State* L, const FMOD_STUDIO_BUFFER_INFO& b) {
  luabind::object table = luabind::newtable(L);
  table["current_usage"] = b.currentusage;
  table["peak_usage"] = b.peakusage;
  table["capacity"] = b.capacity;
  table["stall_count"] = b.stallcount;
  table["stall_time"] = b.stalltime;
  return table;
}

// An output of a call, as Lua sees it; structures and handles are nil when
// the call failed.
void Pack(Results& r, FMOD_RESULT, int v) { r.Number(v); }
// Numbers go through whatever the code says, which is why the result parameter has no name. Get
// starts the value at zero, so a script must look at the code before it takes a 0 as an answer.
void Pack(Results& r, FMOD_RESULT, float v) { r.Number(v); }
// Without this overload a bool would be promoted to int and reach Lua as a number, and there 0
// counts as true.
void Pack(Results& r, FMOD_RESULT, bool v) { r.Bool(v); }
// Playback and loading states reach Lua as the numbers of FMOD's enums.
void Pack(Results& r, FMOD_RESULT, FMOD_STUDIO_PLAYBACK_STATE v) { r.Number(v); }
void Pack(Results& r, FMOD_RESULT, FMOD_STUDIO_LOADING_STATE v) { r.Number(v); }
// Nil takes the GUID's place on failure, so an untouched all-zero id is not handed out as a
// result, and the number of returned values stays at two.
void Pack(Results& r, FMOD_RESULT result, const FMOD_GUID& v) {
  if (result == FMOD_OK) {
    r.Add(luabind::object(r.State(), Guid{v}));
  } else {
    r.Nil();
  }
}
// Get starts the pointer at null, so a failed call that writes nothing ends as nil. For channel
// groups the plain function below is preferred to this template.
template <typename T>
void Pack(Results& r, FMOD_RESULT, T* v) {
  r.Add(HandleObject(r.State(), v));
}
// No Lua class describes channel groups.
void Pack(Results& r, FMOD_RESULT, FMOD::ChannelGroup*) { r.Nil(); }

// ---- Generic members over FMOD's member functions ----

template <typename M>
struct Member;
// Reads the class and the output type off a const getter's signature: a member of Bus that takes a
// float* has Bus as Class and float as Value.
template <typename C, typename V>
struct Member<FMOD_RESULT (C::*)(V*) const> {
  using Class = C;
  using Value = V;
};
// The same for members that are not const. This form is more specialised than the next one, so a
// pointer parameter counts as an output and not as an argument.
template <typename C, typename V>
struct Member<FMOD_RESULT (C::*)(V*)> {
  using Class = C;
  using Value = V;
};
// A single parameter that is not a pointer is an input, so there is an Argument and no Value;
// using Get on such a member does not compile.
template <typename C, typename A>
struct Member<FMOD_RESULT (C::*)(A)> {
  using Class = C;
  using Argument = A;
};
// A member without parameters offers only its class, which is all that Do needs.
template <typename C>
struct Member<FMOD_RESULT (C::*)()> {
  using Class = C;
};

// Derives the handle type from the member pointer alone, so a binding names the FMOD function once
// and cannot pair it with the wrong class.
template <auto F>
using ClassOf = typename Member<decltype(F)>::Class;

// The Lua type of an FMOD argument and its conversion.
template <typename A>
struct Arg {
  using Lua = double;
  // The form for integers: the double passes through ToInt, so 3.7 is sent as 3 and an oversized
  // number as the nearest int limit.
  static A From(double v) { return static_cast<A>(ToInt(v)); }
};
// Needed because the general form would cut a volume of 0.5 down to 0.
template <>
struct Arg<float> {
  using Lua = double;
  static float From(double v) { return ToFloat(v); }
};
// The wrapper's parameter is a bool in this case, so scripts pass true or false and no numeric
// conversion takes place.
template <>
struct Arg<bool> {
  using Lua = bool;
  static bool From(bool v) { return v; }
};

// Wraps an FMOD getter with one output and returns the code and that output. The script passes
// only the handle, since luabind supplies the lua_State argument itself.
template <auto F>
Results Get(const Handle<ClassOf<F>>& self, lua_State* L) {
  // Zero, false or null to begin with, so Pack reads a defined value even when FMOD fails without
  // writing one.
  typename Member<decltype(F)>::Value value{};
  const FMOD_RESULT result = (self.ptr->*F)(&value);
  Results r(L, result);
  // Overload resolution on the value's type chooses the Lua form, so a getter with a new output
  // type needs a matching Pack.
  Pack(r, result, value);
  return r;
}

// Wraps an FMOD setter with one input. Arg gives both the parameter type luabind matches against
// and the conversion to FMOD's type; the code is the only value returned.
template <auto F>
Results Set(const Handle<ClassOf<F>>& self, typename Arg<typename Member<decltype(F)>::Argument>::Lua value,
            lua_State* L) {
  using A = typename Member<decltype(F)>::Argument;
  return Results(L, (self.ptr->*F)(Arg<A>::From(value)));
}

// Wraps a member that takes nothing and reports only its code. After a call such as release the
// Lua handle still exists, and its later calls return whatever code FMOD gives for it.
template <auto F>
Results Do(const Handle<ClassOf<F>>& self, lua_State* L) {
  return Results(L, (self.ptr->*F)());
}

// Bound as a property, so scripts write is_valid without parentheses and get a plain boolean with
// no code in front.
template <typename T>
bool IsValid(const Handle<T>& self) {
  return self.ptr->isValid();
}

// The two calls of a path getter: the length, then the text. A length of 0
// is the empty path; a failure gives its code and the empty path.
template <typename Ask>
Results PathBy(lua_State* L, Ask ask) {
  // The callable needs the form (buffer, size, retrieved), which lets getPath and lookupPath share
  // this function.
  int size = 0;
  FMOD_RESULT result = ask(nullptr, 0, &size);
  if (result != FMOD_OK || size <= 0) return With(L, result, luabind::object(L, std::string()));
  // The reported size includes the terminating zero: for "bus:/" it is 6, the buffer gets 6
  // characters, and the resize below leaves 5.
  std::string path(static_cast<std::size_t>(size), '\0');
  // Checked again because the second call can fail where the first succeeded, for example when the
  // object has gone in between.
  result = ask(path.data(), size, &size);
  if (result != FMOD_OK) return With(L, result, luabind::object(L, std::string()));
  // Without the terminating zero.
  path.resize(strnlen(path.data(), path.size()));
  return With(L, FMOD_OK, luabind::object(L, path));
}

template <typename T>
Results GetPath(const Handle<T>& self, lua_State* L) {
  // Capturing by reference is fine because PathBy runs the lambda before it returns and does not
  // keep it.
  return PathBy(L, [&](char* path, int size, int* retrieved) { return self.ptr->getPath(path, size, retrieved); });
}

// ---- StudioSystem ----

template <typename T, FMOD_RESULT (Studio::System::*F)(const char*, T**) const>
Results ByPath(const StudioSystem& self, const std::string& path, lua_State* L) {
  // The FMOD member is a template argument, so every lookup by path shares this body, and T must
  // match the member's output type. It stays null when nothing is found, which HandleObject turns
  // into nil.
  T* out = nullptr;
  const FMOD_RESULT result = (self.ptr->*F)(path.c_str(), &out);
  return With(L, result, HandleObject(L, out));
}

template <typename T, FMOD_RESULT (Studio::System::*F)(const FMOD_GUID*, T**) const>
Results ById(const StudioSystem& self, const Guid& id, lua_State* L) {
  // Works like ByPath but passes the address of the GUID inside the script's own object, which is
  // needed only for the length of the call.
  T* out = nullptr;
  const FMOD_RESULT result = (self.ptr->*F)(&id.value, &out);
  return With(L, result, HandleObject(L, out));
}

Results GetSoundInfo(const StudioSystem& self, const std::string& key, lua_State* L) {
  FMOD_STUDIO_SOUND_INFO info{};
  const FMOD_RESULT result = self.ptr->getSoundInfo(key.c_str(), &info);
  // Returns before the structure is read, so a script gets nil and not a table of zeros and empty
  // text.
  if (result != FMOD_OK) return With(L, result, NilObject(L));
  luabind::object table = luabind::newtable(L);
  table["name_or_data"] = std::string(info.name_or_data ? info.name_or_data : "");
  table["mode"] = info.mode;
  table["subsound_index"] = info.subsoundindex;
  return With(L, result, table);
}

// The reverse of lookup_path: it gives a GUID object that the get_..._by_id methods accept, or nil
// when the lookup fails.
Results LookupId(const StudioSystem& self, const std::string& path, lua_State* L) {
  FMOD_GUID id{};
  const FMOD_RESULT result = self.ptr->lookupID(path.c_str(), &id);
  Results r(L, result);
  Pack(r, result, id);
  return r;
}

Results LookupPath(const StudioSystem& self, const Guid& id, lua_State* L) {
  // The lambda adds the id to the call, so PathBy sees the same three parameters as for an
  // object's own path.
  return PathBy(
      L, [&](char* path, int size, int* retrieved) { return self.ptr->lookupPath(&id.value, path, size, retrieved); });
}

// The listener index goes to FMOD as given, counted from zero and not from one as Lua tables are.
Results GetListenerAttributes(const StudioSystem& self, double listener, lua_State* L) {
  FMOD_3D_ATTRIBUTES attributes{};
  const FMOD_RESULT result = self.ptr->getListenerAttributes(ToInt(listener), &attributes);
  return With(L, result, result == FMOD_OK ? AttributesObject(L, attributes) : NilObject(L));
}

Results SetListenerAttributes(const StudioSystem& self, double listener, const luabind::object& table, lua_State* L) {
  FMOD_3D_ATTRIBUTES attributes{};
  // A malformed table is answered with the code FMOD uses for bad arguments, and FMOD is not
  // called, so the listener keeps its attributes.
  if (!ReadAttributes(table, &attributes)) return Results(L, FMOD_ERR_INVALID_PARAM);
  return Results(L, self.ptr->setListenerAttributes(ToInt(listener), &attributes));
}

Results GetCpuUsage(const StudioSystem& self, lua_State* L) {
  FMOD_STUDIO_CPU_USAGE usage{};
  const FMOD_RESULT result = self.ptr->getCPUUsage(&usage);
  // Nil in place of a table keeps a failed query apart from a system whose usage really is zero.
  if (result != FMOD_OK) return With(L, result, NilObject(L));
  luabind::object table = luabind::newtable(L);
  table["dsp_usage"] = usage.dspusage;
  table["stream_usage"] = usage.streamusage;
  table["geometry_usage"] = usage.geometryusage;
  table["update_usage"] = usage.updateusage;
  table["studio_usage"] = usage.studiousage;
  return With(L, result, table);
}

Results GetBufferUsage(const StudioSystem& self, lua_State* L) {
  FMOD_STUDIO_BUFFER_USAGE usage{};
  const FMOD_RESULT result = self.ptr->getBufferUsage(&usage);
  if (result != FMOD_OK) return With(L, result, NilObject(L));
  luabind::object table = luabind::newtable(L);
  // Each buffer gets a table of its own, so a script reads for example
  // studio_command_queue.peak_usage.
  table["studio_command_queue"] = BufferInfoObject(L, usage.studiocommandqueue);
  table["studio_handle"] = BufferInfoObject(L, usage.studiohandle);
  return With(L, result, table);
}

// ---- StudioEventDescription ----

Results ParameterResults(lua_State* L, FMOD_RESULT result, const FMOD_STUDIO_PARAMETER_DESCRIPTION& p) {
  // Shared by both description lookups and by a live parameter's get_description, so all three
  // give the same table, or nil on failure.
  return With(L, result, result == FMOD_OK ? ParameterObject(L, p) : NilObject(L));
}

// Bound as get_parameter together with the version by name; luabind chooses by argument type, a
// number coming here and a string going there. Index 0 is the first parameter.
Results DescriptionParameterByIndex(const StudioEventDescription& self, double index, lua_State* L) {
  FMOD_STUDIO_PARAMETER_DESCRIPTION p{};
  const FMOD_RESULT result = self.ptr->getParameterByIndex(ToInt(index), &p);
  return ParameterResults(L, result, p);
}

// Returns a table describing the parameter, without a handle; a value can be set only through an
// event instance.
Results DescriptionParameterByName(const StudioEventDescription& self, const std::string& name, lua_State* L) {
  FMOD_STUDIO_PARAMETER_DESCRIPTION p{};
  const FMOD_RESULT result = self.ptr->getParameter(name.c_str(), &p);
  return ParameterResults(L, result, p);
}

Results UserPropertyResults(lua_State* L, FMOD_RESULT result, const FMOD_STUDIO_USER_PROPERTY& p) {
  // The table is built only on success, because after a failure the type field would not say which
  // union member is live.
  return With(L, result, result == FMOD_OK ? UserPropertyObject(L, p) : NilObject(L));
}

Results UserPropertyByIndex(const StudioEventDescription& self, double index, lua_State* L) {
  FMOD_STUDIO_USER_PROPERTY p{};
  const FMOD_RESULT result = self.ptr->getUserPropertyByIndex(ToInt(index), &p);
  return UserPropertyResults(L, result, p);
}

// The string overload of get_user_property, with the same result as the lookup by index.
Results UserPropertyByName(const StudioEventDescription& self, const std::string& name, lua_State* L) {
  FMOD_STUDIO_USER_PROPERTY p{};
  const FMOD_RESULT result = self.ptr->getUserProperty(name.c_str(), &p);
  return UserPropertyResults(L, result, p);
}

// ---- StudioEventInstance ----

Results Get3DAttributes(const StudioEventInstance& self, lua_State* L) {
  FMOD_3D_ATTRIBUTES attributes{};
  const FMOD_RESULT result = self.ptr->get3DAttributes(&attributes);
  return With(L, result, result == FMOD_OK ? AttributesObject(L, attributes) : NilObject(L));
}

Results Set3DAttributes(const StudioEventInstance& self, const luabind::object& table, lua_State* L) {
  FMOD_3D_ATTRIBUTES attributes{};
  // All four vectors are required even when only the position changes, since FMOD takes the whole
  // structure. A script can start from the table that get_3d_attributes returns.
  if (!ReadAttributes(table, &attributes)) return Results(L, FMOD_ERR_INVALID_PARAM);
  return Results(L, self.ptr->set3DAttributes(&attributes));
}

Results GetProperty(const StudioEventInstance& self, double index, lua_State* L) {
  float value = 0;
  // The number is cast to FMOD's enum without a check here; judging whether such a property exists
  // is left to FMOD.
  const FMOD_RESULT result = self.ptr->getProperty(static_cast<FMOD_STUDIO_EVENT_PROPERTY>(ToInt(index)), &value);
  return With(L, result, luabind::object(L, value));
}

// Both numbers are clamped separately, the index to an int and the value to a float, so a fraction
// survives only in the value.
Results SetProperty(const StudioEventInstance& self, double index, double value, lua_State* L) {
  return Results(L, self.ptr->setProperty(static_cast<FMOD_STUDIO_EVENT_PROPERTY>(ToInt(index)), ToFloat(value)));
}

// The mode is the number of FMOD's stop mode: 0 lets the event fade out, 1 ends it at once.
Results Stop(const StudioEventInstance& self, double mode, lua_State* L) {
  return Results(L, self.ptr->stop(static_cast<FMOD_STUDIO_STOP_MODE>(ToInt(mode))));
}

// Unlike get_parameter on a description, this gives a handle to the live parameter, whose value a
// script can read and set.
Results InstanceParameterByName(const StudioEventInstance& self, const std::string& name, lua_State* L) {
  Studio::ParameterInstance* out = nullptr;
  const FMOD_RESULT result = self.ptr->getParameter(name.c_str(), &out);
  return With(L, result, HandleObject(L, out));
}

Results InstanceParameterByIndex(const StudioEventInstance& self, double index, lua_State* L) {
  Studio::ParameterInstance* out = nullptr;
  const FMOD_RESULT result = self.ptr->getParameterByIndex(ToInt(index), &out);
  return With(L, result, HandleObject(L, out));
}

// Sets the value in one call, without fetching a parameter handle first; the overload by index
// differs only in how the parameter is named.
Results SetParameterByName(const StudioEventInstance& self, const std::string& name, double value, lua_State* L) {
  return Results(L, self.ptr->setParameterValue(name.c_str(), ToFloat(value)));
}

Results SetParameterByIndex(const StudioEventInstance& self, double index, double value, lua_State* L) {
  return Results(L, self.ptr->setParameterValueByIndex(ToInt(index), ToFloat(value)));
}

// Gives a handle on which a script calls trigger, or nil with the error code when the event has no
// such cue.
Results CueByName(const StudioEventInstance& self, const std::string& name, lua_State* L) {
  Studio::CueInstance* out = nullptr;
  const FMOD_RESULT result = self.ptr->getCue(name.c_str(), &out);
  return With(L, result, HandleObject(L, out));
}

Results CueByIndex(const StudioEventInstance& self, double index, lua_State* L) {
  Studio::CueInstance* out = nullptr;
  const FMOD_RESULT result = self.ptr->getCueByIndex(ToInt(index), &out);
  return With(L, result, HandleObject(L, out));
}

// ---- StudioParameterInstance ----

Results ParameterInstanceDescription(const StudioParameterInstance& self, lua_State* L) {
  FMOD_STUDIO_PARAMETER_DESCRIPTION p{};
  const FMOD_RESULT result = self.ptr->getDescription(&p);
  return ParameterResults(L, result, p);
}

// ---- StudioBus ----

Results StopAllEvents(const StudioBus& self, double mode, lua_State* L) {
  // Takes the same mode numbers as an instance's stop, applied to the events routed into this bus.
  return Results(L, self.ptr->stopAllEvents(static_cast<FMOD_STUDIO_STOP_MODE>(ToInt(mode))));
}

// ---- GUID, SoundSystem, check_result ----

Results ParseGuid(const std::string& text, lua_State* L) {
  // Registered in the class's scope, so scripts call it as GUID.parse(text) without an object.
  // Text that FMOD cannot read gives its error code and nil.
  FMOD_GUID id{};
  const FMOD_RESULT result = Studio::parseID(text.c_str(), &id);
  Results r(L, result);
  Pack(r, result, id);
  return r;
}

// Nil when the sound system has no Studio system to offer. A script starts here, as the other
// handles are reached from this one.
luabind::object StudioSystemOf(const SoundSystem& sound, lua_State* L) {
  return HandleObject(L, sound.GetStudioSystem());
}

// Turns a Lua number into a result code without rounding: 30 stays 30, while 2.5, NaN and 1e10
// become -1, which is not FMOD_OK and so cannot pass for success.
FMOD_RESULT ResultOf(double code) {
  // The order matters little for the outcome, but the range must be settled before the cast below,
  // which is undefined for a number no int can hold.
  if (!std::isfinite(code) || code != std::trunc(code) || code < INT_MIN || code > INT_MAX) {
    return static_cast<FMOD_RESULT>(-1);
  }
  return static_cast<FMOD_RESULT>(static_cast<int>(code));
}

void CheckResult(double code) {
  // Zero is FMOD_OK and returns quietly. NaN differs from zero, so it also goes on to ResultOf and
  // is treated as a bad code.
  if (code != 0) CheckFmodResult(ResultOf(code));
}

// Made for wrapping a call directly: check_result(system:get_event(path)) receives the code and
// the handle as two arguments and returns just the handle.
luabind::object CheckResultValue(double code, const luabind::object& value) {
  CheckResult(code);
  return value;
}

}  // namespace

}  // namespace fmodlua

// Can be called again for the same state, since a second call finds StudioSystem and returns; a
// null state is ignored.
void RegisterFmodModule(lua_State* L) {
  if (!L) return;
  luabind::object fmod = luabind::globals(L)["fmod"];
  // The table test comes first because a missing "fmod" is nil and cannot be indexed. An "fmod"
  // table without StudioSystem does not stop the registration, and the classes are added to it.
  if (luabind::type(fmod) == LUA_TTABLE && luabind::type(fmod["StudioSystem"]) != LUA_TNIL) return;

  using namespace luabind;
  using namespace fmodlua;
  namespace S = FMOD::Studio;
  // The FMOD members are template arguments, so a signature that no longer fits fails to compile
  // instead of failing in a script. A new member with one output, one input or no parameters needs
  // only a line with Get, Set or Do, as long as Pack or Arg knows its type; others need a wrapper.
  // System, the base of SoundSystem, must be registered beforehand.
  module(L, "fmod")[(class_<StudioSystem>("StudioSystem")
                         .property("is_valid", &IsValid<S::System>)
                         .def("get_event", &ByPath<S::EventDescription, &S::System::getEvent>)
                         .def("get_bus", &ByPath<S::Bus, &S::System::getBus>)
                         .def("get_vca", &ByPath<S::VCA, &S::System::getVCA>)
                         .def("get_bank", &ByPath<S::Bank, &S::System::getBank>)
                         .def("get_event_by_id", &ById<S::EventDescription, &S::System::getEventByID>)
                         .def("get_bus_by_id", &ById<S::Bus, &S::System::getBusByID>)
                         .def("get_vca_by_id", &ById<S::VCA, &S::System::getVCAByID>)
                         .def("get_bank_by_id", &ById<S::Bank, &S::System::getBankByID>)
                         .def("get_sound_info", &GetSoundInfo)
                         .def("lookup_id", &LookupId)
                         .def("lookup_path", &LookupPath)
                         .def("get_num_listeners", &Get<&S::System::getNumListeners>)
                         .def("set_num_listeners", &Set<&S::System::setNumListeners>)
                         .def("get_listener_attributes", &GetListenerAttributes)
                         .def("set_listener_attributes", &SetListenerAttributes)
                         .def("get_cpu_usage", &GetCpuUsage)
                         .def("get_buffer_usage", &GetBufferUsage)
                         .def("reset_buffer_usage", &Do<&S::System::resetBufferUsage>)
                         .def("get_bank_count", &Get<&S::System::getBankCount>),
                     class_<StudioEventDescription>("StudioEventDescription")
                         .property("is_valid", &IsValid<S::EventDescription>)
                         .def("get_id", &Get<&S::EventDescription::getID>)
                         .def("get_path", &GetPath<S::EventDescription>)
                         .def("get_parameter_count", &Get<&S::EventDescription::getParameterCount>)
                         .def("get_parameter", &DescriptionParameterByIndex)
                         .def("get_parameter", &DescriptionParameterByName)
                         .def("get_user_property_count", &Get<&S::EventDescription::getUserPropertyCount>)
                         .def("get_user_property", &UserPropertyByIndex)
                         .def("get_user_property", &UserPropertyByName)
                         .def("get_length", &Get<&S::EventDescription::getLength>)
                         .def("get_minimum_distance", &Get<&S::EventDescription::getMinimumDistance>)
                         .def("get_maximum_distance", &Get<&S::EventDescription::getMaximumDistance>)
                         .def("is_oneshot", &Get<&S::EventDescription::isOneshot>)
                         .def("is_stream", &Get<&S::EventDescription::isStream>)
                         .def("is_3d", &Get<&S::EventDescription::is3D>)
                         .def("create_instance", &Get<&S::EventDescription::createInstance>)
                         .def("get_instance_count", &Get<&S::EventDescription::getInstanceCount>)
                         .def("load_sample_data", &Do<&S::EventDescription::loadSampleData>)
                         .def("unload_sample_data", &Do<&S::EventDescription::unloadSampleData>)
                         .def("get_sample_loading_state", &Get<&S::EventDescription::getSampleLoadingState>)
                         .def("release_all_instances", &Do<&S::EventDescription::releaseAllInstances>),
                     class_<StudioEventInstance>("StudioEventInstance")
                         .property("is_valid", &IsValid<S::EventInstance>)
                         .def("get_description", &Get<&S::EventInstance::getDescription>)
                         .def("get_volume", &Get<&S::EventInstance::getVolume>)
                         .def("set_volume", &Set<&S::EventInstance::setVolume>)
                         .def("get_pitch", &Get<&S::EventInstance::getPitch>)
                         .def("set_pitch", &Set<&S::EventInstance::setPitch>)
                         .def("get_3d_attributes", &Get3DAttributes)
                         .def("set_3d_attributes", &Set3DAttributes)
                         .def("get_property", &GetProperty)
                         .def("set_property", &SetProperty)
                         .def("get_paused", &Get<&S::EventInstance::getPaused>)
                         .def("set_paused", &Set<&S::EventInstance::setPaused>)
                         .def("start", &Do<&S::EventInstance::start>)
                         .def("stop", &Stop)
                         .def("get_timeline_position", &Get<&S::EventInstance::getTimelinePosition>)
                         .def("set_timeline_position", &Set<&S::EventInstance::setTimelinePosition>)
                         .def("get_playback_state", &Get<&S::EventInstance::getPlaybackState>)
                         .def("get_channel_group", &Get<&S::EventInstance::getChannelGroup>)
                         .def("release", &Do<&S::EventInstance::release>)
                         .def("is_virtual", &Get<&S::EventInstance::isVirtual>)
                         .def("get_parameter", &InstanceParameterByName)
                         .def("get_parameter", &InstanceParameterByIndex)
                         .def("get_parameter_count", &Get<&S::EventInstance::getParameterCount>)
                         .def("set_parameter_value", &SetParameterByName)
                         .def("set_parameter_value", &SetParameterByIndex)
                         .def("get_cue", &CueByName)
                         .def("get_cue", &CueByIndex)
                         .def("get_cue_count", &Get<&S::EventInstance::getCueCount>),
                     class_<StudioParameterInstance>("StudioParameterInstance")
                         .property("is_valid", &IsValid<S::ParameterInstance>)
                         .def("get_description", &ParameterInstanceDescription)
                         .def("get_value", &Get<&S::ParameterInstance::getValue>)
                         .def("set_value", &Set<&S::ParameterInstance::setValue>),
                     class_<StudioCueInstance>("StudioCueInstance")
                         .property("is_valid", &IsValid<S::CueInstance>)
                         .def("trigger", &Do<&S::CueInstance::trigger>),
                     class_<StudioBus>("StudioBus")
                         .property("is_valid", &IsValid<S::Bus>)
                         .def("get_id", &Get<&S::Bus::getID>)
                         .def("get_path", &GetPath<S::Bus>)
                         .def("get_fader_level", &Get<&S::Bus::getFaderLevel>)
                         .def("set_fader_level", &Set<&S::Bus::setFaderLevel>)
                         .def("get_paused", &Get<&S::Bus::getPaused>)
                         .def("set_paused", &Set<&S::Bus::setPaused>)
                         .def("get_mute", &Get<&S::Bus::getMute>)
                         .def("set_mute", &Set<&S::Bus::setMute>)
                         .def("stop_all_events", &StopAllEvents)
                         .def("lock_channel_group", &Do<&S::Bus::lockChannelGroup>)
                         .def("unlock_channel_group", &Do<&S::Bus::unlockChannelGroup>)
                         .def("get_channel_group", &Get<&S::Bus::getChannelGroup>),
                     class_<StudioVCA>("StudioVCA")
                         .property("is_valid", &IsValid<S::VCA>)
                         .def("get_id", &Get<&S::VCA::getID>)
                         .def("get_path", &GetPath<S::VCA>)
                         .def("get_fader_level", &Get<&S::VCA::getFaderLevel>)
                         .def("set_fader_level", &Set<&S::VCA::setFaderLevel>),
                     class_<StudioBank>("StudioBank")
                         .property("is_valid", &IsValid<S::Bank>)
                         .def("get_id", &Get<&S::Bank::getID>)
                         .def("get_path", &GetPath<S::Bank>)
                         .def("load_sample_data", &Do<&S::Bank::loadSampleData>)
                         .def("unload_sample_data", &Do<&S::Bank::unloadSampleData>)
                         .def("get_loading_state", &Get<&S::Bank::getLoadingState>)
                         .def("get_sample_loading_state", &Get<&S::Bank::getSampleLoadingState>)
                         .def("get_string_count", &Get<&S::Bank::getStringCount>)
                         .def("get_event_count", &Get<&S::Bank::getEventCount>)
                         .def("get_bus_count", &Get<&S::Bank::getBusCount>)
                         .def("get_vca_count", &Get<&S::Bank::getVCACount>),
                     class_<SoundSystem, System>("SoundSystem").property("studio_system", &StudioSystemOf),
                     class_<Guid>("GUID")
                         .def(constructor<>())
                         .def(const_self == const_self)
                         .def(tostring(const_self))
                         .scope[def("parse", &ParseGuid)],
                     def("check_result", &CheckResult), def("check_result", &CheckResultValue))];
}
