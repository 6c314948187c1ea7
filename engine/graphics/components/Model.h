#pragma once
// A cooked or built-in model at its entity's place in the space's scene.
// Static models go into the scene table their zone names, skinned models
// into the skinned tables whatever the zone. Before every frame the matrix,
// the colour override and the material go to the scene; a skinned model's
// clip advances on every logic update and "animation_finished" reaches the
// entity each time the clip wraps.
#include <string>
#include "Rendering/IModel.h"
#include "Rendering/Types.h"
#include "graphics/GraphicsEnumerations.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"

class PropertyTypeRegistry;
class Transform;
class UpdateEvent;

class QUORVEL_EXPORT Model : public Component {
 public:
  Model();
  ~Model() override;

  static std::string TypeName() { return "Model"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw();
  void Animate(UpdateEvent& event);
  // Selects a skinned model's clip, unchecked; static models ignore it.
  void SetAnimation(const std::string& name);

  // Stored and open to Lua; the renderer has no use for them.
  bool EnableCel = true;
  Vector Emissive{0.0f, 0.0f, 0.0f, 0.0f};
  Vector Ambient{0.5f, 0.5f, 0.5f, 1.0f};
  Vector Diffuse{0.75f, 0.75f, 0.75f, 1.0f};
  Vector Specular{0.15f, 0.15f, 0.15f, 1.0f};
  float Shininess = 4.0f;
  float AnimScale = 1.0f;
  float CelDist = 0.05f;
  bool DiscreteShading = true;
  ModelZoneType ModelZone = ModelZoneType::Dynamic;
  Vector OverrideColor{0.0f, 0.0f, 0.0f, 0.0f};
  float OverrideStrength = 0.0f;

 private:
  Transform* transform_ = nullptr;
  ComPtr<Rendering::IModel> model_;
  SceneHandle handle_ = 0;
};
