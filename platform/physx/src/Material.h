#pragma once
#include "Physics.h"

namespace physx::detail {

// Values are atomics: the scenes' workers read them while a step runs.
class MaterialImpl final : public PxMaterial, public Tracked {
 public:
  MaterialImpl(PhysicsImpl& physics, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);

  void release() override;
  const char* getConcreteTypeName() const override { return "PxMaterial"; }
  PxU32 getReferenceCount() const override { return refs_.Get(); }
  void setDynamicFriction(PxReal v) override;
  PxReal getDynamicFriction() const override { return dynamicFriction_.load(); }
  void setStaticFriction(PxReal v) override;
  PxReal getStaticFriction() const override { return staticFriction_.load(); }
  void setRestitution(PxReal v) override;
  PxReal getRestitution() const override { return restitution_.load(); }
  void setFlag(PxMaterialFlag::Enum flag, bool value) override;
  void setFlags(PxMaterialFlags flags) override { flags_.store(flags.value()); }
  PxMaterialFlags getFlags() const override { return PxMaterialFlags(flags_.load()); }
  void setFrictionCombineMode(PxCombineMode::Enum mode) override;
  PxCombineMode::Enum getFrictionCombineMode() const override { return frictionMode_.load(); }
  void setRestitutionCombineMode(PxCombineMode::Enum mode) override;
  PxCombineMode::Enum getRestitutionCombineMode() const override { return restitutionMode_.load(); }

  void Acquire() { refs_.Acquire(); }
  void Destroy() override;

  // The friction Bullet uses for a contact of two materials (it has one
  // coefficient; the static one sets where sticking ends), and the
  // restitution.
  static PxReal CombinedFriction(const MaterialImpl& a, const MaterialImpl& b);
  static PxReal CombinedRestitution(const MaterialImpl& a, const MaterialImpl& b);

 private:
  ~MaterialImpl() override = default;

  PhysicsImpl& physics_;
  RefCount refs_;
  std::atomic<PxReal> staticFriction_, dynamicFriction_, restitution_;
  std::atomic<PxU16> flags_{0};
  std::atomic<PxCombineMode::Enum> frictionMode_{PxCombineMode::eAVERAGE};
  std::atomic<PxCombineMode::Enum> restitutionMode_{PxCombineMode::eAVERAGE};
};

// Shapes drop material references through this.
void ReleaseMaterialReference(PxMaterial* material);

}  // namespace physx::detail
