/*
 * Answers a shot with a single sphere sweep, filtered by component, through the physics scene. The
 * gun has no settings of its own: its property record lists no fields, and origin, direction,
 * range and radius come with each call. Nothing is kept between shots.
 */
#include "physics/gameplay/RayGun.h"
#include <luabind/object.hpp>
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "physics/gameplay/CastFilters.h"
#include "runtime/world/Entity.h"

using namespace physx;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

RayGun::RayGun() = default;
RayGun::~RayGun() = default;

void RayGun::RegisterProperties() {
  static const bool registered = [] {
    PropertyTypeRegistry::Define(Record(), TypeName(), sizeof(RayGun), &ReadStructureProperty);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& RayGun::Properties() {
  RegisterProperties();
  return Record();
}

void RayGun::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void RayGun::InjectDependencies(DependencyContext&) {}
void RayGun::Initialize(Entity*, Space*) {}

luabind::object RayGun::ToLua(lua_State* L) { return luabind::object(L, this); }

// PhysX expects direction to have unit length, and it is passed on as given.
Entity* RayGun::FireWeapon(const Vector& origin, const Vector& direction, float maxDistance, float radius,
                           const std::string& componentName, float& distance) const {
  PxScene& scene = *RequirePhysicsScene(*this).GetScene();
  PxSweepBuffer hit;
  const PxQueryFilterData filter(PxFilterData(),
                                 PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
  // Shapes the filter rejects are skipped by the sweep, so the block it reports is the nearest one
  // on a matching entity.
  BlockCastEntityType callback(componentName);
  const bool found = scene.sweep(PxSphereGeometry(radius), PxTransform(PxVec3(origin.x, origin.y, origin.z)),
                                 PxVec3(direction.x, direction.y, direction.z), maxDistance, hit, PxHitFlag::eDEFAULT,
                                 filter, &callback, nullptr, 0.0f);
  if (found && hit.hasBlock) {
    distance = hit.block.distance;
    // Not null, since the filter blocks only on actors that have an entity.
    return static_cast<Entity*>(hit.block.actor->userData);
  }
  // A real hit has a distance of zero or more, so -1 cannot be mistaken for one.
  distance = -1.0f;
  return nullptr;
}
