/*
 * Two PhysX query callbacks that reach an actor's entity through userData and pass a shape only
 * when that entity has the wanted component; they differ in whether a pass counts as a touch or a
 * block.
 */
#include "physics/gameplay/CastFilters.h"
#include "runtime/world/Entity.h"

using namespace physx;

namespace {
bool HasComponent(const PxRigidActor* actor, const std::string& component) {
  // The cast relies on userData being either null or a pointer to an Entity.
  const auto* entity = actor ? static_cast<const Entity*>(actor->userData) : nullptr;
  return entity && entity->GetComponent(component) != nullptr;
}
}  // namespace

PxQueryHitType::Enum CastEntityType::preFilter(const PxFilterData&, const PxShape*, const PxRigidActor* actor,
                                               PxHitFlags&) {
  return HasComponent(actor, component_) ? PxQueryHitType::eTOUCH : PxQueryHitType::eNONE;
}

PxQueryHitType::Enum CastEntityType::postFilter(const PxFilterData&, const PxQueryHit&) {
  // PhysX calls this only for queries that set ePOSTFILTER.
  return PxQueryHitType::eNONE;
}

PxQueryHitType::Enum BlockCastEntityType::preFilter(const PxFilterData&, const PxShape*, const PxRigidActor* actor,
                                                    PxHitFlags&) {
  return HasComponent(actor, component_) ? PxQueryHitType::eBLOCK : PxQueryHitType::eNONE;
}

PxQueryHitType::Enum BlockCastEntityType::postFilter(const PxFilterData&, const PxQueryHit&) {
  return PxQueryHitType::eBLOCK;
}
