/*
 * Implements materials: checked setters, reference-counted lifetime, and the rules that merge two
 * materials at a contact. Setters report a bad value and keep the old one, so the combining
 * functions can rely on finite, non-negative inputs. The constructor does no checking itself;
 * createMaterial does it beforehand.
 */
#include "Material.h"
#include <algorithm>

namespace physx::detail {
namespace {
// NaN and infinity fail along with negatives. There is no upper limit, so friction may exceed 1.
bool Coefficient(PxReal v) { return std::isfinite(v) && v >= 0; }

// The default branch is the average: 0.5 and 0.3 give 0.4.
PxReal Combine(PxCombineMode::Enum mode, PxReal a, PxReal b) {
  switch (mode) {
    case PxCombineMode::eMIN:
      return std::min(a, b);
    case PxCombineMode::eMULTIPLY:
      return a * b;
    case PxCombineMode::eMAX:
      return std::max(a, b);
    default:
      return (a + b) * 0.5f;
  }
}
}  // namespace

MaterialImpl::MaterialImpl(PhysicsImpl& physics, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
    : physics_(physics), staticFriction_(staticFriction), dynamicFriction_(dynamicFriction), restitution_(restitution) {
  // Paired with the Unregister call in Destroy.
  physics_.Register(Kind::Material, this);
}

// Gives up one reference. The material lives on while others, such as shapes using it, still hold
// theirs.
void MaterialImpl::release() {
  if (refs_.Drop()) Destroy();
}

// Deletes without looking at the count, and unregisters first so that the physics object keeps no
// pointer to freed memory.
void MaterialImpl::Destroy() {
  physics_.Unregister(Kind::Material, this);
  delete this;
}

void MaterialImpl::setDynamicFriction(PxReal v) {
  if (!Coefficient(v)) return (void)PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setDynamicFriction: invalid value");
  dynamicFriction_.store(v);
}

void MaterialImpl::setStaticFriction(PxReal v) {
  if (!Coefficient(v)) return (void)PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setStaticFriction: invalid value");
  staticFriction_.store(v);
}

void MaterialImpl::setRestitution(PxReal v) {
  // NaN > 1 is false, so it is Coefficient that rejects NaN here.
  if (!Coefficient(v) || v > 1)
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setRestitution: must lie between 0 and 1");
  restitution_.store(v);
}

void MaterialImpl::setFlag(PxMaterialFlag::Enum flag, bool value) {
  PxMaterialFlags flags = getFlags();
  value ? flags.set(flag) : flags.clear(flag);
  setFlags(flags);
}

void MaterialImpl::setFrictionCombineMode(PxCombineMode::Enum mode) {
  // An enum can hold a number cast from outside its range; Combine would quietly treat such a mode
  // as an average.
  if (mode < PxCombineMode::eAVERAGE || mode >= PxCombineMode::eN_VALUES)
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setFrictionCombineMode: invalid mode");
  frictionMode_.store(mode);
}

void MaterialImpl::setRestitutionCombineMode(PxCombineMode::Enum mode) {
  if (mode < PxCombineMode::eAVERAGE || mode >= PxCombineMode::eN_VALUES)
    return (void)PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setRestitutionCombineMode: invalid mode");
  restitutionMode_.store(mode);
}

PxReal MaterialImpl::CombinedFriction(const MaterialImpl& a, const MaterialImpl& b) {
  if (a.getFlags().isSet(PxMaterialFlag::eDISABLE_FRICTION) || b.getFlags().isSet(PxMaterialFlag::eDISABLE_FRICTION))
    return 0;
  // The higher mode wins. If one side has eAVERAGE, the lowest value accepted, and the other
  // eMULTIPLY, then 0.5 and 0.4 multiply to 0.2. Dynamic friction plays no part.
  const auto mode = std::max(a.getFrictionCombineMode(), b.getFrictionCombineMode());
  return Combine(mode, a.getStaticFriction(), b.getStaticFriction());
}

PxReal MaterialImpl::CombinedRestitution(const MaterialImpl& a, const MaterialImpl& b) {
  const auto mode = std::max(a.getRestitutionCombineMode(), b.getRestitutionCombineMode());
  // With both inputs between 0 and 1, each of the modes keeps the result in that range.
  return Combine(mode, a.getRestitution(), b.getRestitution());
}

// Null is accepted, so callers may pass an empty slot. The call may delete the material if this
// was the last reference.
void ReleaseMaterialReference(PxMaterial* material) {
  if (material != nullptr) material->release();
}

}  // namespace physx::detail

namespace physx::detail {

PxMaterial* PhysicsImpl::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) {
  auto coefficient = [](PxReal v) { return std::isfinite(v) && v >= 0; };
  // Must accept the same ranges as the setters, since the constructor stores the values as given.
  if (!coefficient(staticFriction) || !coefficient(dynamicFriction) || !coefficient(restitution) || restitution > 1) {
    PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createMaterial: frictions must not be negative, restitution within 0-1");
    return nullptr;
  }
  return new MaterialImpl(*this, staticFriction, dynamicFriction, restitution);
}

}  // namespace physx::detail
