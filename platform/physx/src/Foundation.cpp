/*
 * Keeps the process-wide foundation pointer and supplies the error reporting, default allocator
 * and memory streams that go with it. Creation and release change the pointer under one mutex,
 * while readers load it atomically without locking. Reports look the pointer up on each call and
 * fall back to stderr when it is null.
 */
#include "Foundation.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace physx::detail {
namespace {
std::atomic<FoundationImpl*> gFoundation{nullptr};
}

FoundationImpl* CurrentFoundation() { return gFoundation.load(std::memory_order_acquire); }

std::mutex& FoundationMutex() {
  // Built on the first call, which C++ makes thread-safe, so it is ready however early the first
  // caller comes.
  static std::mutex mutex;
  return mutex;
}

void FoundationImpl::release() {
  std::lock_guard<std::mutex> lock(FoundationMutex());
  // The physics object must go first. Reporting with the mutex held works because Report loads the
  // pointer without locking.
  if (physics.load() != nullptr) {
    PX_REPORT(eINVALID_OPERATION, "PxFoundation::release: the physics object made from it is still alive");
    return;
  }
  // Cleared before the delete, so later lookups get null instead of a dangling pointer.
  gFoundation.store(nullptr, std::memory_order_release);
  delete this;
}

void Report(PxErrorCode::Enum code, const char* file, int line, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 1023 characters plus the terminator.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (FoundationImpl* foundation = CurrentFoundation()) {
    // A code with no bit in the mask is dropped here; it does not go to stderr instead.
    if ((int(code) & int(foundation->getErrorLevel())) != 0)
      foundation->getErrorCallback().reportError(code, message, file, line);
    return;
  }
  std::fprintf(stderr, "[physx] %s: %s\n", PxErrorCodeName(code), message);
}

}  // namespace physx::detail

using namespace physx;

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback) {
  if (version != PX_PHYSICS_VERSION) {
    // Failures go straight to the caller's callback, because Report would use an existing
    // foundation's callback or stderr.
    errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: version mismatch", __FILE__,
                              __LINE__);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(detail::FoundationMutex());
  if (detail::CurrentFoundation() != nullptr) {
    errorCallback.reportError(PxErrorCode::eINVALID_OPERATION,
                              "PxCreateFoundation: a foundation exists already; only one per process", __FILE__,
                              __LINE__);
    return nullptr;
  }
  auto* foundation = new detail::FoundationImpl(allocator, errorCallback);
  // Pairs with the acquire load in CurrentFoundation: a thread that sees the pointer also sees the
  // finished object.
  detail::gFoundation.store(foundation, std::memory_order_release);
  return foundation;
}

PxFoundation* PxGetFoundation() { return detail::CurrentFoundation(); }

namespace physx {

void* PxDefaultAllocator::allocate(std::size_t size, const char*, const char*, int) {
  void* p = nullptr;
  // A size of zero asks for one byte, so null is returned for failure alone. Blocks are 16-byte
  // aligned and can go back through plain free.
  if (posix_memalign(&p, 16, size ? size : 1) != 0) return nullptr;
  return p;
}

void PxDefaultAllocator::deallocate(void* ptr) { std::free(ptr); }

const char* PxErrorCodeName(PxErrorCode::Enum code) {
  switch (code) {
    case PxErrorCode::eNO_ERROR:
      return "no error";
    case PxErrorCode::eDEBUG_INFO:
      return "info";
    case PxErrorCode::eDEBUG_WARNING:
      return "warning";
    case PxErrorCode::eINVALID_PARAMETER:
      return "invalid parameter";
    case PxErrorCode::eINVALID_OPERATION:
      return "invalid operation";
    case PxErrorCode::eOUT_OF_MEMORY:
      return "out of memory";
    case PxErrorCode::eINTERNAL_ERROR:
      return "internal error";
    case PxErrorCode::eABORT:
      return "abort";
    case PxErrorCode::ePERF_WARNING:
      return "performance warning";
    default:
      return "error";
  }
}

void PxDefaultErrorCallback::reportError(PxErrorCode::Enum code, const char* message, const char*, int) {
  std::fprintf(stderr, "[physx] %s: %s\n", PxErrorCodeName(code), message);
}

PxU32 PxDefaultMemoryOutputStream::write(const void* src, PxU32 count) {
  if (count == 0) return 0;
  const auto* bytes = static_cast<const PxU8*>(src);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  return count;
}

PxU32 PxDefaultMemoryInputData::read(void* dest, PxU32 count) {
  // Comparing with what is left avoids adding count to the position, which could overflow. With
  // length 10 and position 8, asking for 5 reads 2, and the next call returns 0.
  const PxU32 n = count < length_ - position_ ? count : length_ - position_;
  if (n > 0) std::memcpy(dest, data_ + position_, n);
  position_ += n;
  return n;
}

}  // namespace physx
