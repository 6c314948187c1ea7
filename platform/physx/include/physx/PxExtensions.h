#pragma once
// Ready-made callbacks and streams.
#include <vector>
#include "physx/PxFoundation.h"
#include "physx/PxIO.h"

namespace physx {

// Aligned malloc and free.
class PX_API PxDefaultAllocator : public PxAllocatorCallback {
 public:
  void* allocate(std::size_t size, const char* typeName, const char* filename, int line) override;
  void deallocate(void* ptr) override;
};

// Writes each report as one line on stderr: "[physx] <kind>: <message>".
class PX_API PxDefaultErrorCallback : public PxErrorCallback {
 public:
  void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

// Collects what is written in memory.
class PX_API PxDefaultMemoryOutputStream : public PxOutputStream {
 public:
  PxU32 write(const void* src, PxU32 count) override;
  PxU32 getSize() const { return PxU32(bytes_.size()); }
  PxU8* getData() { return bytes_.data(); }

 private:
  std::vector<PxU8> bytes_;
};

// Reads bytes the caller keeps alive; a seek past the end stops at the end.
class PX_API PxDefaultMemoryInputData : public PxInputData {
 public:
  PxDefaultMemoryInputData(const PxU8* data, PxU32 length) : data_(data), length_(length), position_(0) {}
  PxU32 read(void* dest, PxU32 count) override;
  PxU32 getLength() const override { return length_; }
  void seek(PxU32 offset) override { position_ = offset < length_ ? offset : length_; }
  PxU32 tell() const override { return position_; }

 private:
  const PxU8* data_;
  PxU32 length_;
  PxU32 position_;
};

// Name of an error code, as the default error callback prints it.
PX_API const char* PxErrorCodeName(PxErrorCode::Enum code);

}  // namespace physx
