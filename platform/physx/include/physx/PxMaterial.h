#pragma once
// Surface properties of shapes. Shapes hold a reference to their materials.
#include "physx/PxBase.h"
#include "physx/PxFlags.h"

namespace physx {

struct PxMaterialFlag {
  enum Enum { eDISABLE_FRICTION = 1 << 0 };
};
using PxMaterialFlags = PxFlags<PxMaterialFlag::Enum, PxU16>;

// How the values of two touching materials combine; of two modes the higher
// one wins.
struct PxCombineMode {
  enum Enum { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3, eN_VALUES = 4 };
};

class PX_API PxMaterial : public PxBase {
 public:
  virtual PxU32 getReferenceCount() const = 0;
  // Values below zero or not finite are refused with an error.
  virtual void setDynamicFriction(PxReal coefficient) = 0;
  virtual PxReal getDynamicFriction() const = 0;
  virtual void setStaticFriction(PxReal coefficient) = 0;
  virtual PxReal getStaticFriction() const = 0;
  // Between 0 and 1.
  virtual void setRestitution(PxReal restitution) = 0;
  virtual PxReal getRestitution() const = 0;
  virtual void setFlag(PxMaterialFlag::Enum flag, bool value) = 0;
  virtual void setFlags(PxMaterialFlags flags) = 0;
  virtual PxMaterialFlags getFlags() const = 0;
  virtual void setFrictionCombineMode(PxCombineMode::Enum mode) = 0;
  virtual PxCombineMode::Enum getFrictionCombineMode() const = 0;
  virtual void setRestitutionCombineMode(PxCombineMode::Enum mode) = 0;
  virtual PxCombineMode::Enum getRestitutionCombineMode() const = 0;

  void* userData = nullptr;

 protected:
  PxMaterial() : PxBase(PxConcreteType::eMATERIAL) {}
};

}  // namespace physx
