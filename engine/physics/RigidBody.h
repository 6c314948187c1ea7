#pragma once
// The PhysX actor of an entity: static, or dynamic (optionally kinematic).
// Colliders give it its shapes. Before each step it is put where the
// entity's transform says; after each step a moving actor's pose goes back
// into the transform.
#include <string>
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/Component.h"

class PropertyTypeRegistry;
class Transform;
class Vector;

class QUORVEL_EXPORT RigidBody : public Component {
 public:
  RigidBody();
  ~RigidBody() override;

  static std::string TypeName() { return "RigidBody"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  // Null before Initialize.
  physx::PxRigidActor* GetActor() const { return actor_; }

  // "physics_prepare": the actor takes the transform's pose.
  void Prepare();
  // "physics_resolve": the transform takes a moving actor's pose.
  void Resolve();

  void SetGhost(bool ghost);
  void SetDisableGravity(bool disable);
  // Ignored by a static body.
  void ApplyForce(const Vector& force);

  bool Static = true;
  bool UseSelfRotation = false;
  bool Ghost = false;
  bool DisableGravity = false;
  bool Kinematic = false;

 private:
  Transform* transform_ = nullptr;
  physx::PxRigidActor* actor_ = nullptr;
};
