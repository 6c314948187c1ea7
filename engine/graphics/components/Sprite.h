#pragma once
// One textured quad at the entity's place in the space's scene. The texture
// and the billboard choice go to the scene once; the matrix and the tint
// before every frame. A reactive sprite answers the picking probe as a unit
// square in the entity's x-y plane, facing +z.
#include <string>
#include "Rendering/ITexture2D.h"
#include "Rendering/Types.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"

class PropertyTypeRegistry;
class ReactiveProbeEvent;
class Transform;
class UpdateEvent;

class QUORVEL_EXPORT Sprite : public Component {
 public:
  Sprite();
  ~Sprite() override;

  static std::string TypeName() { return "Sprite"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw(UpdateEvent& event);
  void OnProbe(ReactiveProbeEvent& probe);

  bool Reactive = false;
  Vector Tint{1.0f, 1.0f, 1.0f, 1.0f};
  bool Billboarded = false;

 private:
  Transform* transform_ = nullptr;
  ComPtr<Rendering::ITexture2D> texture_;
  SceneHandle handle_ = 0;
};
