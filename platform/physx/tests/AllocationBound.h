#pragma once
// The largest single allocation of the test program, for tests that bound
// memory on bad input. The sanitizers' runtimes bring their own operator new,
// which the tracker cannot replace, so under them nothing is tracked.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define PHYSX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define PHYSX_TEST_SANITIZED 1
#endif
#endif

#ifdef PHYSX_TEST_SANITIZED
#include <cstddef>
namespace AllocationTracking {
constexpr bool kTracking = false;
inline std::size_t Largest() { return 0; }
inline void Reset() {}
}  // namespace AllocationTracking
#else
#include "AllocationTracking.h"
namespace AllocationTracking {
constexpr bool kTracking = true;
}
#endif
