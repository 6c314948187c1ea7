/*
 * Keeps a renderer light in step with the component's settings. RegisterProperties describes the
 * fields once, Deserialize fills them through that record, and Initialize creates the renderer
 * light, adds it to the space's scene and subscribes to before_draw. From then on BeforeDraw
 * copies the fields over, with the position taken from the transform. InjectDependencies has to
 * run before the first draw, because BeforeDraw reads the transform it resolves.
 */
#include "graphics/components/Light.h"
#include <luabind/object.hpp>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "graphics/GraphicsEnumerations.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

Rendering::Float4 Four(const Vector& v) { return {v.x, v.y, v.z, v.w}; }
// Drops w: the renderer takes direction, position, attenuation and the spot values as three
// floats.
Rendering::Float3 Three(const Vector& v) { return {v.x, v.y, v.z}; }
}  // namespace

Light::Light() = default;

Light::~Light() {
  // Only an initialized light has a scene handle to give back; the sample made in
  // RegisterProperties is destroyed through here too and has none.
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), handle_, "light");
}

void Light::RegisterProperties() {
  static const bool registered = [] {
    RegisterGraphicsEnumerationTypes();
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(Light), &ReadStructureProperty);
    // A default-built sample supplies both the member offsets and the default values.
    const Light l;
    using rendercomponent::OffsetIn;
    PropertyTypeRegistry::AddProperty<LightType>(record, "Type", OffsetIn(&l, l.Type),
                                                 MakePropertyDefault(LightType::Directional));
    const struct {
      const char* name;
      const Vector& field;
    } vectors[] = {{"Ambient", l.Ambient},     {"Diffuse", l.Diffuse},     {"Specular", l.Specular},
                   {"Direction", l.Direction}, {"Spotlight", l.Spotlight}, {"Attenuation", l.Attenuation}};
    // The defaults are read from the sample, so changing an initialiser in the header changes the
    // registered default too; Direction is registered as 0, 2, 1, 0.
    for (const auto& v : vectors) {
      PropertyTypeRegistry::AddProperty<Vector>(record, v.name, OffsetIn(&l, v.field), MakePropertyDefault(v.field));
    }
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Light::Properties() {
  RegisterProperties();
  return Record();
}

void Light::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void Light::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
}

void Light::Initialize(Entity*, Space* space) {
  ThrowIfFailed(rendercomponent::RequireRenderSystem("A Light")->CreateLight(light_.ReleaseAndGetAddressOf()));
  ThrowIfFailed(space->GetScene()->AddLight(light_.Get(), &handle_));
  ConnectEvent(*space, "before_draw", this, &Light::BeforeDraw);
}

luabind::object Light::ToLua(lua_State* L) { return luabind::object(L, this); }

void Light::BeforeDraw() {
  // The renderer refuses what does not fit the kind; those refusals are
  // expected and not errors here.
  light_->SetType(static_cast<UINT32>(Type));
  const Rendering::Float4 ambient = Four(Ambient), diffuse = Four(Diffuse), specular = Four(Specular);
  light_->SetAmbient(&ambient);
  light_->SetDiffuse(&diffuse);
  light_->SetSpecular(&specular);
  const Rendering::Float3 attenuation = Three(Attenuation), direction = Three(Direction);
  light_->SetAttenuation(&attenuation);
  const Rendering::Float3 position = Three(transform_->GetWorldTranslation());
  // Each kind is sent just what applies to it: a directional light gets no position, a point light
  // no direction, and a spot light gets both along with x, y and z of Spotlight.
  switch (Type) {
    case LightType::Directional:
      light_->SetDirection(&direction);
      break;
    case LightType::Point:
      light_->SetPosition(&position);
      break;
    case LightType::Spot: {
      light_->SetDirection(&direction);
      light_->SetPosition(&position);
      const Rendering::Float3 spot = Three(Spotlight);
      light_->SetSpot(&spot);
      break;
    }
    default:
      break;
  }
}
