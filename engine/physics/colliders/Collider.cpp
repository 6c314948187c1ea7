/*
 * Owns one reference to a PhysX material and one to a shape, and joins the shape to a body's
 * actor. Derived colliders call MakeMaterial, then MakeShape, then AttachToBody, since each step
 * dereferences what the one before it stored.
 */
#include "physics/colliders/Collider.h"
#include "foundation/Exception.h"
#include "physics/RigidBody.h"

using namespace physx;

Collider::~Collider() {
  ReleaseShape();
  if (material_) material_->release();
  material_ = nullptr;
}

void Collider::ReleaseShape() {
  // Gives up only the collider's own reference; an actor the shape is attached to holds another.
  if (shape_) shape_->release();
  shape_ = nullptr;
}

void Collider::MakeMaterial(PxPhysics& physics, float staticFriction, float dynamicFriction, float restitution) {
  if (material_) material_->release();
  // The result is stored before the test, so after a failure the member is null and the destructor
  // does not release the old material twice.
  material_ = physics.createMaterial(staticFriction, dynamicFriction, restitution);
  if (!material_) throw Exception("Failed to create the material of a collider");
}

void Collider::MakeShape(PxPhysics& physics, const PxGeometry& geometry, const std::string& type) {
  ReleaseShape();
  shape_ = physics.createShape(geometry, *material_, true, kColliderShapeFlags);
  if (!shape_) throw Exception("Failed to create the shape of a " + type + ": its size must be positive and finite");
}

void Collider::AttachToBody(PxScene& scene) {
  PxRigidActor* actor = body_->GetActor();
  actor->attachShape(*shape_);
  // Static actors enter the scene this way.
  if (!actor->getScene()) scene.addActor(*actor);
}
