#pragma once
// The process's one foundation.
#include <mutex>
#include "Internal.h"

namespace physx::detail {

class FoundationImpl final : public PxFoundation {
 public:
  FoundationImpl(PxAllocatorCallback& allocator, PxErrorCallback& errors) : allocator_(allocator), errors_(errors) {}

  void release() override;
  PxErrorCallback& getErrorCallback() override { return errors_; }
  void setErrorLevel(PxErrorCode::Enum mask) override { mask_.store(mask); }
  PxErrorCode::Enum getErrorLevel() const override { return mask_.load(); }
  PxAllocatorCallback& getAllocatorCallback() override { return allocator_; }

  // The physics object made from this foundation (one at most).
  std::atomic<PxPhysics*> physics{nullptr};

 private:
  PxAllocatorCallback& allocator_;
  PxErrorCallback& errors_;
  std::atomic<PxErrorCode::Enum> mask_{PxErrorCode::eMASK_ALL};
};

// The live foundation, or null.
FoundationImpl* CurrentFoundation();
// Guards creation and release of the foundation and of the physics object.
std::mutex& FoundationMutex();

}  // namespace physx::detail
