#pragma once
// A view of the space: follows its entity's transform and pushes its clip
// planes and projection to its renderer camera on every "before_draw".
#include <string>
#include "Rendering/ICamera.h"
#include "d3d11/D3D11.h"
#include "graphics/GraphicsEnumerations.h"
#include "runtime/Component.h"
#include "win32/ComPtr.h"

class PropertyTypeRegistry;
class Transform;

class QUORVEL_EXPORT Camera : public Component {
 public:
  Camera();
  ~Camera() override;

  static std::string TypeName() { return "Camera"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw();
  void SetViewport(const D3D11_VIEWPORT& viewport);
  // Null before Initialize.
  Rendering::ICamera* GetRenderCamera() const { return camera_.Get(); }

  CameraMode Mode = CameraMode::Orthographic;
  AspectMode AspectBehavior = AspectMode::Minimum;
  float AspectRatio = 1.5f;
  float MinimumAspect = 1.5f;
  float NearPlane = 0.01f;
  float FarPlane = 100.0f;
  float Size = 1.0f;
  float Fov = 1.5707964f;

 private:
  Transform* transform_ = nullptr;
  ComPtr<Rendering::ICamera> camera_;
  SceneHandle handle_ = 0;
};
