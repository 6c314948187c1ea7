#pragma once
// One light in the space's scene; its settings are copied onto the renderer
// light before every frame. Only the position follows the entity: the
// direction is the component's own.
#include <string>
#include "Rendering/ILight.h"
#include "Rendering/Types.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"

class PropertyTypeRegistry;
class Transform;

class QUORVEL_EXPORT Light : public Component {
 public:
  Light();
  ~Light() override;

  static std::string TypeName() { return "Light"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw();

  LightType Type = LightType::Directional;
  Vector Ambient{0.5f, 0.5f, 0.5f, 1.0f};
  Vector Diffuse{0.5f, 0.5f, 0.5f, 1.0f};
  Vector Specular{1.0f, 1.0f, 1.0f, 1.0f};
  Vector Direction{0.0f, 2.0f, 1.0f, 0.0f};
  Vector Spotlight{0.7853982f, 1.5707964f, 1.0f, 0.0f};
  Vector Attenuation{1.0f, 0.25f, 0.0f, 0.0f};

 private:
  Transform* transform_ = nullptr;
  ComPtr<Rendering::ILight> light_;
  SceneHandle handle_ = 0;
};
