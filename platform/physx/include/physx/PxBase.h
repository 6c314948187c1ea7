/*
 * Gives library objects a type tag fixed at construction, a checked downcast and release as the
 * way to end them. The protected destructor and deleted copies keep callers from deleting or
 * duplicating an object through this base.
 */
#pragma once
// Base of every object the physics library creates.
#include "physx/PxSimpleTypes.h"

namespace physx {

struct PxConcreteType {
  enum Enum {
    eUNDEFINED,
    eHEIGHTFIELD,
    eCONVEX_MESH,
    eTRIANGLE_MESH,
    eCLOTH_FABRIC,
    eRIGID_DYNAMIC,
    eRIGID_STATIC,
    eSHAPE,
    eMATERIAL,
    eCONSTRAINT,
    eCLOTH,
    ePARTICLE_SYSTEM,
    ePARTICLE_FLUID,
    eAGGREGATE,
    eARTICULATION,
    eARTICULATION_LINK,
    eARTICULATION_JOINT,
    ePHYSX_CORE_COUNT,
    eFIRST_USER_EXTENSION = 1024
  };
};

class PX_API PxBase {
 public:
  virtual void release() = 0;
  virtual const char* getConcreteTypeName() const = 0;
  PxType getConcreteType() const { return concreteType_; }

  // This object as a T, or null when it is none.
  template <class T>
  T* is() {
    // Goes by the object's real class, not concreteType_, so asking for an intermediate class such
    // as PxRigidActor works too.
    return dynamic_cast<T*>(this);
  }
  template <class T>
  const T* is() const {
    return dynamic_cast<const T*>(this);
  }

 protected:
  explicit PxBase(PxConcreteType::Enum type) : concreteType_(static_cast<PxType>(type)) {}
  virtual ~PxBase() = default;
  PxBase(const PxBase&) = delete;
  PxBase& operator=(const PxBase&) = delete;

 private:
  PxType concreteType_;
};

}  // namespace physx
