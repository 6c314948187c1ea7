#pragma once
// Helpers shared by the content kinds: byte access, checked sizes, the
// exception barrier of every slot and the bound on nesting.
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include "win32/Types.h"

namespace Content {

static_assert(std::endian::native == std::endian::little, "content files are little-endian");

// Sizes that do not fit in 64 bits.
constexpr HRESULT E_ARITHMETIC_OVERFLOW = HRESULT_FROM_WIN32(534);

// Containers nest no deeper than this, on reading and on writing, so a
// hostile file (or a container put inside itself) cannot exhaust the stack.
constexpr int kMaxNesting = 128;

inline bool CheckedAdd(UINT64 a, UINT64 b, UINT64* out) { return !__builtin_add_overflow(a, b, out); }
inline bool CheckedMul(UINT64 a, UINT64 b, UINT64* out) { return !__builtin_mul_overflow(a, b, out); }

template <typename T>
T LoadLE(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void StoreLE(void* p, const T& value) {
  std::memcpy(p, &value, sizeof value);
}

// Runs a slot's body; no exception leaves it.
template <typename F>
HRESULT Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  } catch (const std::out_of_range&) {
    return E_BOUNDS;
  } catch (...) {
    return E_FAIL;
  }
}

// Counts container levels on this thread while one is being read or written.
class NestingGuard {
 public:
  NestingGuard() noexcept : ok_(++depth_ <= kMaxNesting) {}
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

  bool Ok() const noexcept { return ok_; }

 private:
  static inline thread_local int depth_ = 0;
  bool ok_;
};

}  // namespace Content
