/*
 * Shows a drawable HUD object as a sprite and turns picking hits on it into surface coordinates.
 * Initialize creates the HUD object at a token size and adds it to the scene. The size setters
 * only record values and raise sizeChanged_, and GetSurface does the actual resize before handing
 * out the render target. OnProbe runs from the plane test through SurfaceCoordinates and, if asked
 * for, a SubplaneProbeEvent to the owner, and writes to the probe only when every step has
 * accepted the hit.
 */
#include "graphics/components/SpriteSurface.h"
#include <cmath>
#include <luabind/object.hpp>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "graphics/draw2d/Draw2DContext.h"
#include "input/ReactiveProbeEvent.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace DirectX;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

SubplaneProbeEvent::SubplaneProbeEvent(const XMFLOAT2& coordinates)
    : Event("subplane_probe"), coordinates(coordinates) {}
SubplaneProbeEvent::~SubplaneProbeEvent() = default;
luabind::object SubplaneProbeEvent::ToLua(lua_State* L) { return luabind::object(L, this); }

SpriteSurface::SpriteSurface() = default;

SpriteSurface::~SpriteSurface() {
  // Without this check an object that was never initialised would ask for the removal of a handle
  // it never received.
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), spriteHandle_, "surface sprite");
}

void SpriteSurface::RegisterProperties() {
  static const bool registered = [] {
    RegisterPropertyType<UINT>("UINT", 4);
    RegisterPropertyType<float>("float", 4);
    RegisterPropertyType<bool>("bool", 1);
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(SpriteSurface), &ReadStructureProperty);
    const SpriteSurface s;
    using rendercomponent::OffsetIn;
    PropertyTypeRegistry::AddProperty<UINT>(record, "Width", OffsetIn(&s, s.Width), MakePropertyDefault<UINT>(100));
    PropertyTypeRegistry::AddProperty<UINT>(record, "Height", OffsetIn(&s, s.Height), MakePropertyDefault<UINT>(100));
    PropertyTypeRegistry::AddProperty<float>(record, "DPI", OffsetIn(&s, s.DPI), MakePropertyDefault(96.0f));
    PropertyTypeRegistry::AddProperty<bool>(record, "Reactive", OffsetIn(&s, s.Reactive), MakePropertyDefault(false));
    PropertyTypeRegistry::AddProperty<bool>(record, "SubplaneReactiveCheck", OffsetIn(&s, s.SubplaneReactiveCheck),
                                            MakePropertyDefault(false));
    PropertyTypeRegistry::AddProperty<bool>(record, "Billboarded", OffsetIn(&s, s.Billboarded),
                                            MakePropertyDefault(false));
    PropertyTypeRegistry::AddProperty<Vector>(record, "Tint", OffsetIn(&s, s.Tint),
                                              MakePropertyDefault(Vector(1.0f, 1.0f, 1.0f, 1.0f)));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& SpriteSurface::Properties() {
  RegisterProperties();
  return Record();
}

void SpriteSurface::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void SpriteSurface::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
}

void SpriteSurface::Initialize(Entity*, Space* space) {
  ThrowIfFailed(
      rendercomponent::RequireRenderSystem("A SpriteSurface")->CreateHudObject(hud_.ReleaseAndGetAddressOf()));
  // A token size until the first GetSurface: sizeChanged_ starts out true, so that call applies
  // the real Width, Height and DPI.
  ThrowIfFailed(hud_->Resize(1.0f, 1.0f, 1, 1));
  Rendering::IScene* const scene = space->GetScene();
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(scene->AddSprite(hud_.Get(), &world, Billboarded ? 1u : 0u, &spriteHandle_));
  // The tint goes to the scene here, while BeforeDraw sends only the matrix.
  const Rendering::Float4 tint{Tint.x, Tint.y, Tint.z, Tint.w};
  ThrowIfFailed(scene->SetSpriteTint(spriteHandle_, &tint));
  ConnectEvent(*space, "before_draw", this, &SpriteSurface::BeforeDraw);
  ConnectEvent(*space, "reactive_probe", this, &SpriteSurface::OnProbe);
}

luabind::object SpriteSurface::ToLua(lua_State* L) { return luabind::object(L, this); }

void SpriteSurface::BeforeDraw() {
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(GetSpace()->GetScene()->SetTransform(spriteHandle_, &world));
}

// Like the other two setters, only marks the size as stale, so writing width, height and dpi in a
// row costs one resize, at the next GetSurface.
void SpriteSurface::SetWidth(UINT32 width) {
  Width = width;
  sizeChanged_ = true;
}

void SpriteSurface::SetHeight(UINT32 height) {
  Height = height;
  sizeChanged_ = true;
}

void SpriteSurface::SetDpi(float dpi) {
  DPI = dpi;
  sizeChanged_ = true;
}

namespace {
// trunc(dpi × side), with what has no such number (NaN, negative) as 0 and
// the rest saturated at 32 bits; the device refuses what it cannot build.
UINT32 PixelSide(float dpi, UINT32 side) {
  // For example, dpi 1.5 and side 101 give 151.5, hence 151. The range checks below must come
  // before the cast, since converting a double outside the range of UINT32 is undefined behaviour.
  const double pixels = std::trunc(static_cast<double>(dpi) * side);
  if (std::isnan(pixels) || pixels <= 0.0) return 0;
  if (pixels >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<UINT32>(pixels);
}
}  // namespace

Draw2DRenderTarget SpriteSurface::GetSurface() {
  if (!hud_) throw Exception("A SpriteSurface has no surface before it is initialised");
  if (sizeChanged_) {
    // A failed resize is not reported: the target then holds what the HUD
    // object holds, possibly nothing.
    (void)hud_->Resize(static_cast<float>(Width), static_cast<float>(Height), PixelSide(DPI, Width),
                       PixelSide(DPI, Height));
    // Cleared whatever Resize returned, so the next attempt waits until a setter raises the flag
    // again.
    sizeChanged_ = false;
  }
  ComPtr<ID2D1RenderTarget> target;
  ThrowIfFailed(hud_->GetRenderTarget(target.GetAddressOf()));
  return Draw2DRenderTarget(std::move(target));
}

// Builds the matrix from pixels to local units and inverts it. Pixels run right and down from the
// top left corner, local y runs up from the centre, hence the negative y scale and the half-unit
// shift. With width 100, height 50 and scale (2, 1, 1), local (0, 0) gives pixel (50, 25) and
// local (0.5, 0.25) gives (75, 12.5).
bool SpriteSurface::SurfaceCoordinates(FXMVECTOR local, FXMVECTOR scale, UINT32 width, UINT32 height,
                                       XMFLOAT2* coordinates) {
  const XMMATRIX m = XMMatrixScaling(1.0f / static_cast<float>(width), -1.0f / static_cast<float>(height), 1.0f) *
                     XMMatrixTranslation(-0.5f, 0.5f, 0.0f) *
                     XMMatrixScaling(XMVectorGetX(scale), XMVectorGetY(scale), XMVectorGetZ(scale));
  XMVECTOR determinant;
  const XMMATRIX inverse = XMMatrixInverse(&determinant, m);
  const float det = XMVectorGetX(determinant);
  // A scale of 0 on some axis makes the determinant 0, and a width or height of 0 brings in
  // infinities that leave it non-finite. Neither matrix has a usable inverse.
  if (det == 0.0f || !std::isfinite(det)) return false;
  const XMVECTOR p = XMVector4Transform(XMVectorSetW(local, 1.0f), inverse);
  const XMVECTOR projected = XMVectorScale(p, 1.0f / XMVectorGetW(p));
  const float x = XMVectorGetX(projected), y = XMVectorGetY(projected);
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  *coordinates = XMFLOAT2(x, y);
  return true;
}

void SpriteSurface::OnProbe(ReactiveProbeEvent& probe) {
  if (!Reactive) return;
  rendercomponent::FlatPlacement at;
  if (!rendercomponent::PlaceFlat(transform_->GetDrawMatrix(), &at)) return;
  float d = 0;
  XMFLOAT4 hit{}, local{};
  // Only a hit strictly nearer than the probe's present one goes on, so at equal distance the
  // earlier one stays. Written as a negated comparison, the test also rejects a NaN distance.
  if (!probe.IntersectSubplane(at.plane, at.translation, at.halfExtents, at.rotation, &d, &hit, &local) ||
      !(probe.distance > d))
    return;
  XMFLOAT2 coordinates;
  if (!SurfaceCoordinates(XMLoadFloat4(&local), at.scale, Width, Height, &coordinates)) return;
  // Stored before the scripts are asked, so GetMouseCoordinates reports this point even if they
  // then decline the hit.
  mouseCoordinates_ = coordinates;
  if (SubplaneReactiveCheck) {
    // Starts with intersects false, so the hit counts as a miss unless a handler sets it.
    // Returning here leaves the probe untouched, and whatever it had found before still stands.
    SubplaneProbeEvent check(coordinates);
    Owner()->Dispatch(check);
    if (!check.intersects) return;
  }
  // Entity, distance and hit point are written together, so the probe never pairs one object with
  // another's distance.
  probe.entity = Owner();
  probe.distance = d;
  probe.hitPoint = hit;
}
