/*
 * Converts names in serialized data to enumeration values, and provides the property readers that
 * store them at a target address. The Parse functions search small constant tables through Lookup.
 * The enumeration readers share two templates that differ in their default: ReadNamed expects
 * default text and parses it like the data, while ReadNumbered expects a finished enumeration
 * value. RegisterGraphicsEnumerationTypes connects the C++ types with the type names used by the
 * property registry.
 */
#include "graphics/GraphicsEnumerations.h"
#include <utility>
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/ValueQuery.h"

namespace {
// Linear search over a table whose length N is deduced from the array. A miss throws with the text
// appended to message, which is why the messages passed in end in a blank: "point" as a light type
// gives "Unknown light type point".
template <typename T, std::size_t N>
T Lookup(const std::pair<const char*, T> (&table)[N], const std::string& text, const char* message) {
  for (const auto& [name, value] : table) {
    if (text == name) return value;
  }
  throw Exception(message + text);
}

// The strings in these tables are the exact spellings the data must use. A new enumerator also
// needs an entry in its table, or its name will throw.
constexpr std::pair<const char*, CameraMode> cameraModes[] = {{"Orthographic", CameraMode::Orthographic},
                                                              {"Perspective", CameraMode::Perspective}};
constexpr std::pair<const char*, AspectMode> aspectModes[] = {
    {"Auto", AspectMode::Auto}, {"Fixed", AspectMode::Fixed}, {"Minimum", AspectMode::Minimum}};
constexpr std::pair<const char*, EmitterType> emitterTypes[] = {{"Point", EmitterType::Point},
                                                                {"Box", EmitterType::Box},
                                                                {"Sphere", EmitterType::Sphere},
                                                                {"Circle", EmitterType::Circle},
                                                                {"Line", EmitterType::Line},
                                                                {"Cone", EmitterType::Cone},
                                                                {"User_Defined", EmitterType::User_Defined}};
constexpr std::pair<const char*, LightType> lightTypes[] = {
    {"Directional", LightType::Directional}, {"Point", LightType::Point}, {"Spot", LightType::Spot}};
constexpr std::pair<const char*, ModelZoneType> modelZones[] = {{"Terrain", ModelZoneType::Terrain},
                                                                {"Scenery", ModelZoneType::Scenery},
                                                                {"Dynamic", ModelZoneType::Dynamic},
                                                                {"Translucent", ModelZoneType::Translucent},
                                                                {"Skinned", ModelZoneType::Skinned}};

// The default takes the same path through parse as text from the data, so a default that is not in
// the table throws as well. target->address must point to a live T, since the cast is unchecked.
template <typename T>
void ReadNamed(T (*parse)(const std::string&), const Serialization::Value& source, const char* name,
               const PropertyTarget* target, const PropertyDefault& defaultValue) {
  // Held in a local so that the pointer from c_str() stays valid until the resulting text has been
  // copied on the next line.
  const std::string fallback = PropertyDefaultOr<std::string>(defaultValue);
  const std::string text = ValueQuery(source).Child(name).GetStringOr(fallback.c_str()).Get();
  *static_cast<T*>(target->address) = parse(text);
}

// Only a string in the data is parsed, and one that is not in the table throws instead of falling
// back to the default. For anything else the default block is read as a T, so it must hold the
// enumeration value and not its name.
template <typename T>
void ReadNumbered(T (*parse)(const std::string&), const Serialization::Value& source, const char* name,
                  const PropertyTarget* target, const PropertyDefault& defaultValue) {
  ValueQuery member = ValueQuery(source).Child(name);
  Serialization::String* text = nullptr;
  // ok is tested first, so current is not looked at when the child was not found.
  if (member.ok && member.current.TryAsString(&text)) {
    *static_cast<T*>(target->address) = parse(text->Get());
  } else {
    *static_cast<T*>(target->address) = PropertyDefaultOr<T>(defaultValue);
  }
}
}  // namespace

CameraMode ParseCameraMode(const std::string& text) { return Lookup(cameraModes, text, "Unknown CameraMode "); }
AspectMode ParseAspectMode(const std::string& text) { return Lookup(aspectModes, text, "Unknown AspectMode "); }
EmitterType ParseEmitterType(const std::string& text) {
  return Lookup(emitterTypes, text, "Unknown model emitter type ");
}
LightType ParseLightType(const std::string& text) { return Lookup(lightTypes, text, "Unknown light type "); }
ModelZoneType ParseModelZoneType(const std::string& text) { return Lookup(modelZones, text, "Unknown model zone "); }

// The default block for this type must hold a std::string such as "Perspective", not a CameraMode
// value; ReadNamed would otherwise misread the memory.
void PropertyTypeReader<CameraMode>::Read(const Serialization::Value& source, const char* name,
                                          const PropertyTarget* target, const PropertyDefault& defaultValue) {
  ReadNamed(&ParseCameraMode, source, name, target, defaultValue);
}
void PropertyTypeReader<AspectMode>::Read(const Serialization::Value& source, const char* name,
                                          const PropertyTarget* target, const PropertyDefault& defaultValue) {
  ReadNamed(&ParseAspectMode, source, name, target, defaultValue);
}
// Unlike the camera and aspect modes, this type and the next two take a default block that holds
// the enumeration value itself.
void PropertyTypeReader<EmitterType>::Read(const Serialization::Value& source, const char* name,
                                           const PropertyTarget* target, const PropertyDefault& defaultValue) {
  ReadNumbered(&ParseEmitterType, source, name, target, defaultValue);
}
void PropertyTypeReader<LightType>::Read(const Serialization::Value& source, const char* name,
                                         const PropertyTarget* target, const PropertyDefault& defaultValue) {
  ReadNumbered(&ParseLightType, source, name, target, defaultValue);
}
void PropertyTypeReader<ModelZoneType>::Read(const Serialization::Value& source, const char* name,
                                             const PropertyTarget* target, const PropertyDefault& defaultValue) {
  ReadNumbered(&ParseModelZoneType, source, name, target, defaultValue);
}
// The target is UTF-16 but the default block holds a narrow std::string. Both the data's text and
// the default therefore go through Utf8ToWide, and the target must already be a constructed
// std::u16string because it is assigned to.
void PropertyTypeReader<std::u16string>::Read(const Serialization::Value& source, const char* name,
                                              const PropertyTarget* target, const PropertyDefault& defaultValue) {
  const std::string fallback = PropertyDefaultOr<std::string>(defaultValue);
  *static_cast<std::u16string*>(target->address) =
      Utf8ToWide(ValueQuery(source).Child(name).GetStringOr(fallback.c_str()).Get());
}

void RegisterGraphicsEnumerationTypes() {
  // The second argument is the value's size in bytes: 4 for an enumeration based on std::uint32_t.
  // It has to change if an underlying type does.
  RegisterPropertyType<CameraMode>("CameraMode", 4);
  RegisterPropertyType<AspectMode>("AspectMode", 4);
  RegisterPropertyType<EmitterType>("EmitterType", 4);
  RegisterPropertyType<LightType>("LightType", 4);
  RegisterPropertyType<ModelZoneType>("ModelZoneType", 4);
  // The registered name differs from the C++ type, and data descriptions must use the registered
  // one. The size of a string object varies between standard libraries, hence sizeof.
  RegisterPropertyType<std::u16string>("std::wstring", sizeof(std::u16string));
}
