#pragma once
// Replaces the global operator new and delete of a test program to record
// the largest single allocation and, on request, refuse allocations above a
// limit: tests use it to show that bad input never turns into huge
// allocations. Include it in exactly one source file of the program.
//
// clang's thread-sanitizer runtime defines operator new and delete itself,
// and not as replaceable: there nothing is tracked (kTracking is false),
// Largest() stays 0, so bounds on it hold trivially, and a limit refuses
// nothing. Tests that need a refusal skip when kTracking is false.
#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__clang__) && defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVEL_ALLOCATION_TRACKING 0
#endif
#endif
#ifndef QUORVEL_ALLOCATION_TRACKING
#define QUORVEL_ALLOCATION_TRACKING 1
#endif

namespace AllocationTracking {
constexpr bool kTracking = QUORVEL_ALLOCATION_TRACKING;
inline std::atomic<std::size_t> largest{0};
inline std::atomic<std::size_t> limit{~std::size_t{0}};

inline std::size_t Largest() { return largest.load(); }
inline void Reset() { largest.store(0); }
inline void SetLimit(std::size_t bytes) { limit.store(bytes); }
inline void ClearLimit() { limit.store(~std::size_t{0}); }
}  // namespace AllocationTracking

#if QUORVEL_ALLOCATION_TRACKING
__attribute__((noinline)) void* operator new(std::size_t size) {
  std::size_t seen = AllocationTracking::largest.load();
  while (size > seen && !AllocationTracking::largest.compare_exchange_weak(seen, size)) {
  }
  if (size > AllocationTracking::limit.load()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms go through the one above, so every block our delete frees
// came from our new, whatever allocator the runtime would otherwise pick.
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
