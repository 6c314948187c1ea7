#pragma once
// A sprite whose texture is a HUD object that scripts draw into with
// "draw2d" (through "surface"). A reactive surface answers the picking
// probe with the hit in surface coordinates and can ask the entity's
// scripts ("subplane_probe") whether something drawn there was hit.
#include <string>
#include "Rendering/IHudObject.h"
#include "Rendering/Types.h"
#include "d2d/D2D1.h"
#include "runtime/Component.h"
#include "runtime/Event.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"
#include "xmath/XMath.h"

class Draw2DRenderTarget;
class PropertyTypeRegistry;
class ReactiveProbeEvent;
class Transform;

class QUORVEL_EXPORT SubplaneProbeEvent : public Event {
 public:
  explicit SubplaneProbeEvent(const DirectX::XMFLOAT2& coordinates);
  ~SubplaneProbeEvent() override;
  // The event itself, so that handlers' answers reach it.
  luabind::object ToLua(lua_State* L) override;

  Vector GetCoordinates() const { return Vector(coordinates.x, coordinates.y, 0.0f, 0.0f); }

  DirectX::XMFLOAT2 coordinates;
  bool intersects = false;
};

class QUORVEL_EXPORT SpriteSurface : public Component {
 public:
  SpriteSurface();
  ~SpriteSurface() override;

  static std::string TypeName() { return "SpriteSurface"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw();
  void OnProbe(ReactiveProbeEvent& probe);

  // Resizes the HUD object first when the size or dpi was written; a failed
  // resize is not reported (the target may then hold nothing).
  Draw2DRenderTarget GetSurface();
  UINT32 GetSurfaceId() const { return hud_ ? hud_->GetVersion() : 0; }
  UINT32 GetWidth() const { return Width; }
  void SetWidth(UINT32 width);
  UINT32 GetHeight() const { return Height; }
  void SetHeight(UINT32 height);
  float GetDpi() const { return DPI; }
  void SetDpi(float dpi);
  DirectX::XMFLOAT2 GetMouseCoordinates() const { return mouseCoordinates_; }
  // The HUD object the sprite shows; null before Initialize.
  Rendering::IHudObject* Hud() const { return hud_.Get(); }

  // The pixel coordinates on a Width × Height surface of a local offset
  // (world units, the entity's own unrotated axes) for the scale S; false
  // when they cannot be had (a side of 0).
  static bool SurfaceCoordinates(DirectX::FXMVECTOR local, DirectX::FXMVECTOR scale, UINT32 width, UINT32 height,
                                 DirectX::XMFLOAT2* coordinates);

  D2D_RECT_F drawing_rect{0.0f, 0.0f, 1.0f, 1.0f};
  bool Reactive = false;
  bool SubplaneReactiveCheck = false;
  bool Billboarded = false;
  float DPI = 1.0f;
  UINT32 Width = 100;
  UINT32 Height = 100;
  Vector Tint{1.0f, 1.0f, 1.0f, 1.0f};

 private:
  Transform* transform_ = nullptr;
  ComPtr<Rendering::IHudObject> hud_;
  SceneHandle spriteHandle_ = 0;
  DirectX::XMFLOAT2 mouseCoordinates_{0.0f, 0.0f};
  bool sizeChanged_ = true;
};
