#pragma once
// Byte streams through which cooked meshes are written and read back.
#include "physx/PxSimpleTypes.h"

namespace physx {

// Slots: read, destructor.
class PX_API PxInputStream {
 public:
  // Copies up to count bytes and returns how many it copied; 0 at the end.
  virtual PxU32 read(void* dest, PxU32 count) = 0;
  virtual ~PxInputStream() = default;
};

// Slots: read, destructor, getLength, seek, tell.
class PX_API PxInputData : public PxInputStream {
 public:
  virtual PxU32 getLength() const = 0;
  virtual void seek(PxU32 offset) = 0;
  virtual PxU32 tell() const = 0;
  ~PxInputData() override = default;
};

// Slots: write, destructor.
class PX_API PxOutputStream {
 public:
  // Takes count bytes and returns how many it took.
  virtual PxU32 write(const void* src, PxU32 count) = 0;
  virtual ~PxOutputStream() = default;
};

}  // namespace physx
