#pragma once
// A collider whose shape is the collision mesh of a cooked model, scaled by
// the entity's world size (its axes turned by the transform's self
// rotation). It follows later changes of that size before every step. Its
// body is always static unless kinematic.
#include <string>
#include "foundation/Export.h"
#include "physics/colliders/Collider.h"
#include "runtime/math/MathTypes.h"

class PropertyTypeRegistry;

class QUORVEL_EXPORT GeometryCollider : public Collider {
 public:
  static constexpr const char* kDefaultGeometry =
      "GeometryCollider requires Geometry property, pointing to a cooked triangle mesh";

  GeometryCollider();
  ~GeometryCollider() override;
  static std::string TypeName() { return "GeometryCollider"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // The shape from the model's triangle mesh at the current world size.
  void CreateShape();
  // "before_physics": a changed world size without a zero axis rescales
  // the shape.
  void UpdateScale();
  const Vector& ShapeSize() const { return size_; }

  std::string Geometry;

 private:
  Vector size_;
};
