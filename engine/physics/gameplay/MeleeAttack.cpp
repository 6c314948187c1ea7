/*
 * Finds the entities a melee strike reaches by overlapping a cube with the physics scene. The
 * cube's size and place come from level data, read by Deserialize through a property record that
 * is filled once, on first use. The transform has to be injected before a query, which reads it
 * and the scene at call time.
 */
#include "physics/gameplay/MeleeAttack.h"
#include <luabind/object.hpp>
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "physics/gameplay/CastFilters.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Transform.h"

using namespace physx;
using namespace DirectX;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

MeleeAttack::MeleeAttack() = default;
MeleeAttack::~MeleeAttack() = default;

void MeleeAttack::RegisterProperties() {
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    RegisterPropertyType<float>("float", sizeof(float));
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    // A structure without members: reading it leaves the field as it is.
    PropertyTypeRegistry::Define(PropertyTypeRegistry::Instance<MeleeType>(), "MeleeType", sizeof(MeleeType),
                                 &ReadStructureProperty);
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(MeleeAttack), &ReadStructureProperty);
    // The probe only supplies addresses for working out field offsets. The defaults given below
    // repeat the member initialisers in the header, so the two have to change together.
    const MeleeAttack probe;
    using physicsprops::OffsetIn;
    PropertyTypeRegistry::AddProperty<MeleeType>(record, "Type", OffsetIn(&probe, probe.Type),
                                                 MakePropertyDefault(MeleeType{}));
    physicsprops::AddFloat(record, "Length", OffsetIn(&probe, probe.Length), 1.75f);
    PropertyTypeRegistry::AddProperty<Vector>(record, "Offset", OffsetIn(&probe, probe.Offset),
                                              MakePropertyDefault(Vector(0.0f, 0.0f, -0.5f, 0.0f)));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& MeleeAttack::Properties() {
  RegisterProperties();
  return Record();
}

void MeleeAttack::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void MeleeAttack::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

// Asks the scene only when a script calls.
void MeleeAttack::Initialize(Entity*, Space*) {}

luabind::object MeleeAttack::ToLua(lua_State* L) { return luabind::object(L, this); }

void MeleeAttack::QueryMeleeAttack(std::vector<Entity*>& out, const std::string& type) const {
  PxScene& scene = *RequirePhysicsScene(*this).GetScene();
  const Quaternion rotation = transform_->GetWorldRotation();
  // Offset marks the middle of the cube's near face, and the cube extends from there along local
  // -Z. With the defaults the centre is at z = -0.5 - 0.875 = -1.375 and the half size is 0.875,
  // so the cube covers z from -0.5 to -2.25.
  const XMVECTOR local = XMVectorSet(Offset.x, Offset.y, Offset.z - 0.5f * Length, 0.0f);
  const Vector centre(XMVectorAdd(transform_->GetWorldTranslation().Load(), XMVector3Rotate(local, rotation.Load())));
  const float half = 0.5f * Length;
  const PxTransform pose(PxVec3(centre.x, centre.y, centre.z), PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));

  PxOverlapBufferN<16> hits;
  // Without ePREFILTER PhysX would not ask the callback, and shapes of actors without the
  // component would come back too.
  const PxQueryFilterData filter(PxFilterData(),
                                 PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
  CastEntityType callback(type);
  scene.overlap(PxBoxGeometry(half, half, half), pose, hits, filter, &callback);
  // userData needs no null check, because the filter rejects actors without an entity.
  for (PxU32 i = 0; i < hits.getNbTouches(); ++i) out.push_back(static_cast<Entity*>(hits.getTouch(i).actor->userData));
}
