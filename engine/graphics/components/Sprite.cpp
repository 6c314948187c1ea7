/*
 * Keeps one textured quad in a space's scene in step with an entity's Transform and offers it to
 * the picking probe. Initialize needs the transform_ that InjectDependencies resolves and the
 * properties that Deserialize reads, because it hands the texture and the billboard flag to the
 * scene once. After that the space's events drive the sprite: BeforeDraw sends the matrix and
 * tint, OnProbe answers picking. Both the per-frame calls and the removal in the destructor name
 * the quad by handle_.
 */
#include "graphics/components/Sprite.h"
#include <luabind/object.hpp>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/properties/AssetPropertyReaders.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "input/ReactiveProbeEvent.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

Sprite::Sprite() = default;

Sprite::~Sprite() {
  // handle_ is assigned in Initialize, so an object that never got that far, such as the measuring
  // instance in RegisterProperties, must not touch a scene.
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), handle_, "sprite");
}

void Sprite::RegisterProperties() {
  static const bool registered = [] {
    RegisterPropertyType<ComPtr<Rendering::ITexture2D>>("ComPtr<ITexture2D>", sizeof(ComPtr<Rendering::ITexture2D>));
    RegisterPropertyType<bool>("bool", 1);
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(Sprite), &ReadStructureProperty);
    // Exists only to measure member offsets, and is destroyed when the lambda returns.
    const Sprite s;
    using rendercomponent::OffsetIn;
    PropertyTypeRegistry::AddProperty<ComPtr<Rendering::ITexture2D>>(
        record, "Texture", OffsetIn(&s, s.texture_), MakePropertyText("assets:/Textures/Misc/Default.png"));
    PropertyTypeRegistry::AddProperty<bool>(record, "Reactive", OffsetIn(&s, s.Reactive), MakePropertyDefault(false));
    PropertyTypeRegistry::AddProperty<Vector>(record, "Tint", OffsetIn(&s, s.Tint),
                                              MakePropertyDefault(Vector(1.0f, 1.0f, 1.0f, 1.0f)));
    PropertyTypeRegistry::AddProperty<bool>(record, "Billboarded", OffsetIn(&s, s.Billboarded),
                                            MakePropertyDefault(false));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Sprite::Properties() {
  RegisterProperties();
  return Record();
}

void Sprite::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void Sprite::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
}

void Sprite::Initialize(Entity*, Space* space) {
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(space->GetScene()->AddSprite(texture_.Get(), &world, Billboarded ? 1u : 0u, &handle_));
  // Connected after AddSprite has succeeded, so the handlers have a valid handle_ to work with.
  ConnectEvent(*space, "before_draw", this, &Sprite::BeforeDraw);
  ConnectEvent(*space, "reactive_probe", this, &Sprite::OnProbe);
}

luabind::object Sprite::ToLua(lua_State* L) { return luabind::object(L, this); }

// Reads the public Tint afresh on each call, so a write to it shows in the next frame without a
// change flag.
void Sprite::BeforeDraw(UpdateEvent&) {
  Rendering::IScene* const scene = GetSpace()->GetScene();
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(scene->SetTransform(handle_, &world));
  const Rendering::Float4 tint{Tint.x, Tint.y, Tint.z, Tint.w};
  ThrowIfFailed(scene->SetSpriteTint(handle_, &tint));
}

void Sprite::OnProbe(ReactiveProbeEvent& probe) {
  if (!Reactive) return;
  rendercomponent::FlatPlacement at;
  // A matrix that does not decompose gives no plane to test, so such a sprite cannot be picked. A
  // scale of (2, 1) gives half extents of (1, 0.5).
  if (!rendercomponent::PlaceFlat(transform_->GetDrawMatrix(), &at)) return;
  probe.IntersectSprite(at.plane, at.translation, at.halfExtents, at.rotation, Owner());
}
