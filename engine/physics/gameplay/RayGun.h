#pragma once
// Sweeps a sphere through the space's scene and answers the first entity
// with a component of the wanted type, and how far it is. Shapes of other
// entities do not stop the shot.
#include <string>
#include "foundation/Export.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"

class PropertyTypeRegistry;

class QUORVEL_EXPORT RayGun : public Component {
 public:
  RayGun();
  ~RayGun() override;

  static std::string TypeName() { return "RayGun"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // The entity hit, or null with distance -1.
  Entity* FireWeapon(const Vector& origin, const Vector& direction, float maxDistance, float radius,
                     const std::string& componentName, float& distance) const;
};
