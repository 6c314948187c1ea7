/*
 * Places an entity along an axis from its parent, at a length that adapts to static obstacles.
 * Initialize normalises the axis, starts at full length and subscribes Update to the space's logic
 * event. Each update sweeps a sphere from the parent, derives a target length from the hit, moves
 * the current length part of the way there and writes the result as the local translation. Only
 * that length carries over from one update to the next.
 */
#include "physics/gameplay/SpringBoom.h"
#include <cmath>
#include <luabind/luabind.hpp>
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsScene.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace physx;
using namespace DirectX;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

SpringBoom::SpringBoom() = default;
SpringBoom::~SpringBoom() = default;

void SpringBoom::RegisterProperties() {
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    RegisterPropertyType<float>("float", sizeof(float));
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(SpringBoom), &ReadStructureProperty);
    const SpringBoom probe;
    using physicsprops::AddFloat;
    using physicsprops::OffsetIn;
    AddFloat(record, "SweepRadius", OffsetIn(&probe, probe.SweepRadius), 0.2f);
    AddFloat(record, "Offset", OffsetIn(&probe, probe.Offset), 0.2f);
    AddFloat(record, "MaxLength", OffsetIn(&probe, probe.MaxLength), 1.0f);
    AddFloat(record, "MinLength", OffsetIn(&probe, probe.MinLength), 0.1f);
    PropertyTypeRegistry::AddProperty<Vector>(record, "Axis", OffsetIn(&probe, probe.Axis),
                                              MakePropertyDefault(Vector(0.0f, 0.0f, 1.0f, 0.0f)));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& SpringBoom::Properties() {
  RegisterProperties();
  return Record();
}

void SpringBoom::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void SpringBoom::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void SpringBoom::Initialize(Entity*, Space* space) {
  scene_ = &RequirePhysicsScene(*this);
  length_ = MaxLength;
  const float norm = std::sqrt(Axis.x * Axis.x + Axis.y * Axis.y + Axis.z * Axis.z);
  // A zero axis is replaced by a default Vector instead of being divided by zero.
  Axis = norm == 0.0f ? Vector() : Vector(Axis.x / norm, Axis.y / norm, Axis.z / norm, Axis.w / norm);
  ConnectEvent(*space, "logic_update", this, &SpringBoom::Update);
}

// No Lua class exists for it: the registry's own error.
luabind::object SpringBoom::ToLua(lua_State* L) { return luabind::object(L, this); }

void SpringBoom::Update() {
  Entity* parent = Owner() ? Owner()->GetParent() : nullptr;
  const auto* parentTransform = parent ? dynamic_cast<const Transform*>(parent->GetComponent("Transform")) : nullptr;
  // Without a parent transform or a scene the arm keeps its last length and translation.
  if (!parentTransform || !scene_->GetScene()) return;

  XMVECTOR scale, rotation, translation;
  // Decomposition fails when the parent's scale is zero on an axis, and this step is then skipped.
  if (!XMMatrixDecompose(&scale, &rotation, &translation, parentTransform->GetWorldMatrix())) return;
  const Vector from(translation);
  // Only the parent's rotation is applied, so its scale does not stretch the sweep.
  const Vector direction(XMVector3Rotate(Axis.Load(), rotation));

  float length = MaxLength;
  const float dirLength = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // A zero or broken axis has nothing to sweep along.
  if (std::isfinite(dirLength) && dirLength > 0.0f) {
    PxSweepBuffer hit;
    // Dynamic actors are left out, so moving bodies never shorten the arm.
    const PxQueryFilterData filter(PxFilterData(), PxQueryFlag::eSTATIC);
    const bool found =
        scene_->GetScene()->sweep(PxSphereGeometry(SweepRadius), PxTransform(PxVec3(from.x, from.y, from.z)),
                                  PxVec3(direction.x, direction.y, direction.z), MaxLength, hit, PxHitFlag::eDEFAULT,
                                  filter, nullptr, nullptr, 0.0f);
    if (found && hit.hasBlock) {
      const PxVec3 gap = hit.block.position - PxVec3(from.x, from.y, from.z);
      // Measured to the contact point, not taken from the sweep distance, and then pulled back by
      // twice Offset. A contact 0.8 away with Offset 0.2 gives 0.4.
      const float d = gap.magnitude() - 2.0f * Offset;
      if (MaxLength > d) length = d;
    }
  }
  // The pull-back can make the length tiny or negative; a contact at 0.3 gives -0.1, which
  // MinLength raises to 0.1.
  const float target = MinLength > length ? MinLength : length;
  // Shrinking covers half the gap per update and growing a sixteenth: from 1.0 towards 0.4 the
  // next length is 0.7, while from 0.4 towards 1.0 it is (6.0 + 1.0) / 16 = 0.4375. The steps
  // ignore elapsed time, so the pace depends on the update rate.
  if (length_ > target)
    length_ = (length_ + target) * 0.5f;
  else
    length_ = (length_ * 15.0f + target) * 0.0625f;
  // Uses the unrotated Axis because Translation is relative to the parent, whose own rotation
  // turns it.
  transform_->Translation = Vector(length_ * Axis.x, length_ * Axis.y, length_ * Axis.z, length_ * Axis.w);
}
