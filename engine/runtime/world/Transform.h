#pragma once
// The placing component of an entity: a translation, rotation and uniform
// scale relative to the nearest ancestor that has a transform, and "self"
// values that shape only the entity's own visuals. Keeps the world matrix
// that children build on and the draw matrix that visuals use.
#include <string>
#include "foundation/Export.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"

class PropertyTypeRegistry;

// A rigid pose as the physics library passes it: rotation, then position.
struct PhysicsPose {
  float qx, qy, qz, qw;
  float px, py, pz;
};
static_assert(sizeof(PhysicsPose) == 7 * sizeof(float));

class QUORVEL_EXPORT Transform : public Component {
 public:
  Transform() = default;
  ~Transform() override;

  // From a pool: a level's transforms lie in the order they were made.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  static std::string TypeName() { return "Transform"; }
  static void RegisterProperties();
  // The property table "Transform".
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext&) override {}
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity*, Space*) override { Update(); }
  void EditorSave(Serialization::Value& value) override;
  luabind::object ToLua(lua_State* L) override;

  // Recomputes both matrices from the ancestor's world matrix as it stands
  // (ancestors must be current first).
  void Update();

  Vector GetWorldTranslation() const;
  // Sets the translation so that the world position becomes p (taken as
  // the four-component vector it is); a result that is not finite (a
  // singular ancestor) leaves the translation as it was.
  void SetWorldTranslation(const Vector& p);
  // The rotation composed with every transformed ancestor's, in the order
  // the world matrix applies them: own first.
  Quaternion GetWorldRotation() const;
  // Sets the rotation so that GetWorldRotation becomes q; a result with a
  // NaN component leaves the rotation at the identity.
  void SetWorldRotation(const Quaternion& q);
  // (pitch about X, yaw about Y, roll about Z): what SetEulerAngles takes.
  Vector GetEulerAngles() const;
  // A result with a NaN component is ignored.
  void SetEulerAngles(const Vector& angles);
  float GetWorldScale() const;
  Vector GetWorldSize() const;
  PhysicsPose GetPhysicsPose() const;
  void SetPhysicsPose(const PhysicsPose& pose);

  const Matrix& GetWorldMatrix() const { return world_; }
  const Matrix& GetDrawMatrix() const { return draw_; }
  // The transform of the nearest ancestor entity that has one, or null.
  Transform* NearestTransformedAncestor() const;

  Vector Size{1.0f, 1.0f, 1.0f, 0.0f};
  Vector Translation;
  Vector Offset;
  Quaternion Rotation;
  Quaternion SelfRotation;
  float Scale = 1.0f;
  float SelfScale = 1.0f;
  bool Flip = false;

 private:
  Matrix draw_;
  Matrix world_;
};
