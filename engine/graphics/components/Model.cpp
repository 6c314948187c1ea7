/*
 * Places a loaded model in the space's scene and feeds it afterwards. Initialize asks the model
 * which interface it has, adds it to a matching scene table and keeps the handle; BeforeDraw then
 * uses that handle to send the matrix, override and material. Animate runs on logic updates and
 * matters to skinned models only, advancing the clip and raising an event on the owner. The
 * transform has to be injected and the model property read before Initialize, which uses both.
 */
#include "graphics/components/Model.h"
#include <luabind/object.hpp>
#include "Rendering/IScene.h"
#include "Rendering/ISkinnedModel.h"
#include "Rendering/IStaticModel.h"
#include "foundation/Exception.h"
#include "foundation/properties/AssetPropertyReaders.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "runtime/Event.h"
#include "runtime/Game.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace {
// Built on first use, so it exists whichever code asks for the properties first.
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

Rendering::Float4 Four(const Vector& v) { return {v.x, v.y, v.z, v.w}; }

using AddStatic = HRESULT (Rendering::IScene::*)(Rendering::IStaticModel*, const Rendering::Float4x3*, SceneHandle*);

// The scene table of a static model's zone; null for the skinned zone,
// whose tables take skinned models only.
AddStatic StaticTableOf(ModelZoneType zone) {
  switch (zone) {
    case ModelZoneType::Terrain:
      return &Rendering::IScene::AddTerrainModel;
    case ModelZoneType::Scenery:
      return &Rendering::IScene::AddSceneryModel;
    case ModelZoneType::Dynamic:
      return &Rendering::IScene::AddDynamicModel;
    case ModelZoneType::Translucent:
      return &Rendering::IScene::AddTranslucentModel;
    // Skinned lands here, and so does a number outside the enumeration; Initialize turns the null
    // into an exception.
    default:
      return nullptr;
  }
}

const EventId& AnimationFinishedId() {
  // The name is turned into an id once and then reused for each dispatch.
  static const EventId id = EventId::FromName("animation_finished");
  return id;
}
}  // namespace

Model::Model() = default;

Model::~Model() {
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), handle_, "model");
}

void Model::RegisterProperties() {
  static const bool registered = [] {
    RegisterGraphicsEnumerationTypes();
    RegisterPropertyType<ComPtr<Rendering::IModel>>("ComPtr<IModel>", sizeof(ComPtr<Rendering::IModel>));
    RegisterPropertyType<float>("float", 4);
    RegisterPropertyType<bool>("bool", 1);
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(Model), &ReadStructureProperty);
    // The offsets are measured on a live sample, which is never initialized and so has no scene
    // entry to remove when it is destroyed.
    const Model m;
    using rendercomponent::OffsetIn;
    // The one property with a message in place of a default value: a Model component cannot do
    // without it.
    PropertyTypeRegistry::AddProperty<ComPtr<Rendering::IModel>>(
        record, "Model", OffsetIn(&m, m.model_), MakePropertyText("The Model component requires a Model property"));
    PropertyTypeRegistry::AddProperty<float>(record, "CelDist", OffsetIn(&m, m.CelDist), MakePropertyDefault(0.05f));
    PropertyTypeRegistry::AddProperty<bool>(record, "EnableCel", OffsetIn(&m, m.EnableCel), MakePropertyDefault(true));
    PropertyTypeRegistry::AddProperty<bool>(record, "DiscreteShading", OffsetIn(&m, m.DiscreteShading),
                                            MakePropertyDefault(true));
    PropertyTypeRegistry::AddProperty<ModelZoneType>(record, "ModelZone", OffsetIn(&m, m.ModelZone),
                                                     MakePropertyDefault(ModelZoneType::Dynamic));
    const struct {
      const char* name;
      const Vector& field;
    } vectors[] = {{"Emissive", m.Emissive}, {"Ambient", m.Ambient}, {"Diffuse", m.Diffuse}, {"Specular", m.Specular}};
    for (const auto& v : vectors) {
      PropertyTypeRegistry::AddProperty<Vector>(record, v.name, OffsetIn(&m, v.field), MakePropertyDefault(v.field));
    }
    PropertyTypeRegistry::AddProperty<float>(record, "Shininess", OffsetIn(&m, m.Shininess), MakePropertyDefault(4.0f));
    PropertyTypeRegistry::AddProperty<Vector>(record, "OverrideColor", OffsetIn(&m, m.OverrideColor),
                                              MakePropertyDefault(m.OverrideColor));
    PropertyTypeRegistry::AddProperty<float>(record, "OverrideStrength", OffsetIn(&m, m.OverrideStrength),
                                             MakePropertyDefault(0.0f));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Model::Properties() {
  RegisterProperties();
  return Record();
}

void Model::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void Model::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
}

void Model::Initialize(Entity*, Space* space) {
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  Rendering::IScene* const scene = space->GetScene();
  ComPtr<Rendering::IStaticModel> staticModel;
  ComPtr<Rendering::ISkinnedModel> skinnedModel;
  if (SUCCEEDED(model_.As(&staticModel))) {
    // The skinned tables would refuse it, and every later call with it.
    const AddStatic add = StaticTableOf(ModelZone);
    if (!add) {
      throw Exception(
          "A static model cannot go in the model zone Skinned; use Terrain, Scenery, Dynamic or "
          "Translucent");
    }
    ThrowIfFailed((scene->*add)(staticModel.Get(), &world, &handle_));
  } else if (SUCCEEDED(model_.As(&skinnedModel))) {
    // The zone is not consulted here: a skinned model left at the default Dynamic zone still goes
    // to the skinned tables.
    ThrowIfFailed(scene->AddSkinnedModel(skinnedModel.Get(), &world, &handle_));
  } else {
    throw Exception("Unsupported model type loaded");
  }
  // Connected last, once handle_ has been filled in, since BeforeDraw passes it to the scene on
  // each call.
  ConnectEvent(*space, "before_draw", this, &Model::BeforeDraw);
  ConnectEvent(*space, "logic_update", this, &Model::Animate);
}

luabind::object Model::ToLua(lua_State* L) { return luabind::object(L, this); }

// Unlike in Light::BeforeDraw, a refusal from the scene is thrown here, and it leaves the later
// calls of this frame undone.
void Model::BeforeDraw() {
  Rendering::IScene* const scene = GetSpace()->GetScene();
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(scene->SetTransform(handle_, &world));
  const Rendering::Float4 colour = Four(OverrideColor);
  ThrowIfFailed(scene->SetModelOverride(handle_, &colour, OverrideStrength));
  const Rendering::Float4 emissive = Four(Emissive), ambient = Four(Ambient), diffuse = Four(Diffuse),
                          specular = Four(Specular);
  ThrowIfFailed(scene->SetModelMaterial(handle_, &emissive, &ambient, &diffuse, &specular, Shininess));
}

void Model::Animate(UpdateEvent& event) {
  ComPtr<Rendering::ISkinnedModel> skinned;
  // A static model is subscribed as well and leaves here on each update.
  if (FAILED(model_.As(&skinned))) return;
  // AnimScale sets the playback rate: a dt of 0.02 with a scale of 1.5 advances the clip by 0.03,
  // and a scale of 0 advances it by nothing.
  const HRESULT hr = skinned->Advance(static_cast<float>(event.dt) * AnimScale);
  ThrowIfFailed(hr);
  // S_FALSE is a success code, so ThrowIfFailed lets it through; it marks an update in which the
  // clip wrapped.
  if (hr != S_FALSE) return;
  Game* const game = Game::Current();
  // Without a running game or a Lua state there is nothing to build the event's table in, so the
  // wrap passes unannounced.
  lua_State* const L = game ? game->GetLuaState() : nullptr;
  if (!L) return;
  LuaEvent finished(AnimationFinishedId(), luabind::newtable(L));
  Owner()->Dispatch(finished);
}

void Model::SetAnimation(const std::string& name) {
  ComPtr<Rendering::ISkinnedModel> skinned;
  if (SUCCEEDED(model_.As(&skinned))) skinned->SetAnimation(name);
}
