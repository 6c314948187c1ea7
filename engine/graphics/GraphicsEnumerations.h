#pragma once
// The graphics enumerations read by name from level data, and their
// property-type readers. Names are compared exactly.
#include <cstdint>
#include <string>
#include "Rendering/Types.h"
#include "foundation/properties/PropertyTypeRegistry.h"

enum class CameraMode : std::uint32_t { Orthographic = 1, Perspective = 2 };
enum class AspectMode : std::uint32_t { Auto = 1, Fixed = 2, Minimum = 3 };
enum class ModelZoneType : std::uint32_t { Terrain = 0, Scenery = 1, Dynamic = 2, Translucent = 3, Skinned = 4 };

// Throw Exception "Unknown CameraMode " / "Unknown AspectMode " + text.
CameraMode ParseCameraMode(const std::string& text);
AspectMode ParseAspectMode(const std::string& text);
// Throw "Unknown model emitter type ", "Unknown light type ",
// "Unknown model zone " + text.
EmitterType ParseEmitterType(const std::string& text);
LightType ParseLightType(const std::string& text);
ModelZoneType ParseModelZoneType(const std::string& text);

// Camera and aspect modes: the key's text, or the default block's text (a
// std::string) when missing or not a string. The others: a string's value,
// else the default block's number.
#define QUORVEL_ENUM_READER(T)                                                                           \
  template <>                                                                                            \
  struct PropertyTypeReader<T> {                                                                         \
    static void Read(const Serialization::Value& source, const char* name, const PropertyTarget* target, \
                     const PropertyDefault& defaultValue);                                               \
  }
QUORVEL_ENUM_READER(CameraMode);
QUORVEL_ENUM_READER(AspectMode);
QUORVEL_ENUM_READER(EmitterType);
QUORVEL_ENUM_READER(LightType);
QUORVEL_ENUM_READER(ModelZoneType);
// "std::wstring" (UTF-16 here): the key's text or the default text.
QUORVEL_ENUM_READER(std::u16string);
#undef QUORVEL_ENUM_READER

// Registers the five enumeration types and "std::wstring" (once per process).
void RegisterGraphicsEnumerationTypes();
