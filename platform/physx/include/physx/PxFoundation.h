#pragma once
// The foundation: the process's one error callback and allocator, which every
// other object of the physics library reports through.
#include "physx/PxSimpleTypes.h"

namespace physx {

struct PxErrorCode {
  enum Enum {
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
    eMASK_ALL = -1
  };
};

// Receives every error and warning; may be called from the scenes' workers.
class PX_API PxErrorCallback {
 public:
  virtual ~PxErrorCallback() = default;
  virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PX_API PxAllocatorCallback {
 public:
  virtual ~PxAllocatorCallback() = default;
  // Blocks are 16-byte aligned.
  virtual void* allocate(std::size_t size, const char* typeName, const char* filename, int line) = 0;
  virtual void deallocate(void* ptr) = 0;
};

class PX_API PxFoundation {
 public:
  // Refused (with an error) while a physics object made from it is alive.
  virtual void release() = 0;
  virtual PxErrorCallback& getErrorCallback() = 0;
  // Only codes in the mask reach the error callback.
  virtual void setErrorLevel(PxErrorCode::Enum mask = PxErrorCode::eMASK_ALL) = 0;
  virtual PxErrorCode::Enum getErrorLevel() const = 0;
  virtual PxAllocatorCallback& getAllocatorCallback() = 0;

 protected:
  virtual ~PxFoundation() = default;
};

}  // namespace physx

// One foundation per process: a second one is refused (null, and an error to
// the given callback) until the first is released.
PX_C_EXPORT PX_API physx::PxFoundation* PxCreateFoundation(physx::PxU32 version, physx::PxAllocatorCallback& allocator,
                                                           physx::PxErrorCallback& errorCallback);
// The live foundation, or null.
PX_C_EXPORT PX_API physx::PxFoundation* PxGetFoundation();
