#pragma once
// Box, capsule and sphere colliders: a primitive shape sized once from the
// properties and the entity's world scale. Box and capsule carry a quarter
// turn about Z, which stands PhysX's X-aligned capsule along Y (and puts a
// box's Width along the body's Y, its Height along X).
#include <string>
#include "foundation/Export.h"
#include "physics/colliders/Collider.h"

class PropertyTypeRegistry;

class QUORVEL_EXPORT BoxCollider : public Collider {
 public:
  BoxCollider();
  ~BoxCollider() override;
  static std::string TypeName() { return "BoxCollider"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  float Width = 1.0f;
  float Height = 1.0f;
  float Depth = 1.0f;
};

class QUORVEL_EXPORT CapsuleCollider : public Collider {
 public:
  CapsuleCollider();
  ~CapsuleCollider() override;
  static std::string TypeName() { return "CapsuleCollider"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  float Radius = 1.0f;
  float Height = 1.0f;
};

// Also reports, every logic update, the dynamic actors it overlaps whose
// entity has a component of the type OverlapComponent names ("overlapped"
// on its own entity). Without a RigidBody it has no shape but still checks.
class QUORVEL_EXPORT SphereCollider : public Collider {
 public:
  SphereCollider();
  ~SphereCollider() override;
  static std::string TypeName() { return "SphereCollider"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void CheckForOverlaps();

  float Radius = 1.0f;
  bool CheckOverlaps = false;
  std::string OverlapComponent;

 private:
  physx::PxScene* scene_ = nullptr;
};

// Touches the actors whose entity has a component of the named type.
class QUORVEL_EXPORT OverlapComponentCallback : public physx::PxQueryFilterCallback {
 public:
  explicit OverlapComponentCallback(std::string component) : component_(std::move(component)) {}
  physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                        const physx::PxRigidActor* actor, physx::PxHitFlags& queryFlags) override;
  physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit) override;

 private:
  std::string component_;
};
