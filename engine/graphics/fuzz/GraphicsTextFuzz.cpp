// Text of level data read as the graphics property types do: colours
// (hexadecimal, names, name and alpha) through a "Vector" property, the
// enumeration names and wide text. Bad text must give the readers' errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include "foundation/Exception.h"
#include "graphics/ColorValues.h"
#include "graphics/GraphicsEnumerations.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "runtime/math/MathTypes.h"

namespace {

// Receives the values that are read. The registry below addresses the members by offsetof, with
// one member for each property type under test.
struct Fields {
  Vector tint;
  CameraMode mode;
  AspectMode aspect;
  EmitterType emitter;
  LightType light;
  ModelZoneType zone;
  std::u16string text;
};

const PropertyTypeRegistry& Record() {
  // Built on the first call and never deleted, so all inputs of a run share one set of
  // registrations and no destructor runs at exit.
  static PropertyTypeRegistry* record = [] {
    auto* built = new PropertyTypeRegistry();
    // The types are registered before the properties that use them are added.
    RegisterGraphicsEnumerationTypes();
    RegisterPropertyType<Vector>("Vector", 16);
    PropertyTypeRegistry::AddProperty<Vector>(*built, "Tint", offsetof(Fields, tint),
                                              MakePropertyDefault(Vector(1, 1, 1, 1)));
    PropertyTypeRegistry::AddProperty<CameraMode>(*built, "Mode", offsetof(Fields, mode),
                                                  MakePropertyText("Orthographic"));
    PropertyTypeRegistry::AddProperty<AspectMode>(*built, "Aspect", offsetof(Fields, aspect),
                                                  MakePropertyText("Minimum"));
    PropertyTypeRegistry::AddProperty<EmitterType>(*built, "Emitter", offsetof(Fields, emitter),
                                                   MakePropertyDefault(EmitterType::Point));
    PropertyTypeRegistry::AddProperty<LightType>(*built, "Light", offsetof(Fields, light),
                                                 MakePropertyDefault(LightType::Directional));
    PropertyTypeRegistry::AddProperty<ModelZoneType>(*built, "Zone", offsetof(Fields, zone),
                                                     MakePropertyDefault(ModelZoneType::Dynamic));
    PropertyTypeRegistry::AddProperty<std::u16string>(*built, "Text", offsetof(Fields, text), MakePropertyText(""));
    return built;
  }();
  return *record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  // Built with an explicit size, so zero bytes inside the input stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const ColorValue color = ParseColorString(text);
    // Hexadecimal pairs give 0 to 1; only the alpha text can give more.
    if (!text.empty() && text[0] == '#' && text.size() >= 7) {
      // Checks red, green and blue but not alpha. The negated test also catches NaN, which fails
      // every comparison. The abort makes the fuzzer record the input as a crash, as does an
      // exception of a type not caught here.
      for (int i = 0; i < 3; ++i) {
        if (!(color[i] >= 0.0f && color[i] <= 1.0f)) std::abort();
      }
    }
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  // The same text is tried for each of the seven properties, with one key per object, so an error
  // from one reader does not keep the others from running.
  for (const char* key : {"Tint", "Mode", "Aspect", "Emitter", "Light", "Zone", "Text"}) {
    Serialization::Value source = Serialization::Value::NewObject();
    source.AsObject().Set(key, Serialization::Value::FromString(text));
    // A new record for each key, so no value carries over from the reader before.
    Fields fields{};
    const PropertyTarget target{&Record(), &fields};
    try {
      PropertyTypeRegistry::ReadProperties(Record(), source, &target);
    } catch (const Exception&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
  }
  return 0;
}
