#pragma once
// What the four colliders share: the entity's transform and body, and the
// material and shape they own. The shape stays attached to the body's actor
// until that actor goes.
#include <string>
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/Component.h"

class RigidBody;
class Transform;

class QUORVEL_EXPORT Collider : public Component {
 public:
  ~Collider() override;

  physx::PxShape* GetShape() const { return shape_; }
  physx::PxMaterial* GetMaterial() const { return material_; }

 protected:
  // Releases the material held before.
  void MakeMaterial(physx::PxPhysics& physics, float staticFriction, float dynamicFriction, float restitution);
  // An exclusive shape of the geometry with the collider's material; a shape
  // PhysX refuses throws Exception naming the component type.
  void MakeShape(physx::PxPhysics& physics, const physx::PxGeometry& geometry, const std::string& type);
  // Attaches the shape to the body's actor and puts the actor into the
  // space's scene when it is in none.
  void AttachToBody(physx::PxScene& scene);
  void ReleaseShape();

  Transform* transform_ = nullptr;
  RigidBody* body_ = nullptr;
  physx::PxMaterial* material_ = nullptr;
  physx::PxShape* shape_ = nullptr;
};

// Simulation, scene queries and visualisation.
constexpr physx::PxShapeFlags kColliderShapeFlags = physx::PxShapeFlags(physx::PxShapeFlag::eSIMULATION_SHAPE) |
                                                    physx::PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                    physx::PxShapeFlag::eVISUALIZATION;
