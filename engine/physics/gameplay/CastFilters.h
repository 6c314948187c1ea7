#pragma once
// Scene-query filters that let through only actors whose entity has a
// component of one type: as touches (melee) or as blocks (ray gun). Actors
// without an entity are never let through.
#include <string>
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"

class QUORVEL_EXPORT CastEntityType : public physx::PxQueryFilterCallback {
 public:
  explicit CastEntityType(std::string component) : component_(std::move(component)) {}
  physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                        const physx::PxRigidActor* actor, physx::PxHitFlags& queryFlags) override;
  physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit) override;

 private:
  std::string component_;
};

class QUORVEL_EXPORT BlockCastEntityType : public physx::PxQueryFilterCallback {
 public:
  explicit BlockCastEntityType(std::string component) : component_(std::move(component)) {}
  physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                        const physx::PxRigidActor* actor, physx::PxHitFlags& queryFlags) override;
  physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit) override;

 private:
  std::string component_;
};
