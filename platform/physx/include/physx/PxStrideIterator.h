/*
 * Steps through elements that lie a chosen number of bytes apart, so one field of an interleaved
 * array reads like an array of its own. Indexing, increment and addition move a byte pointer by
 * the stride and cast back. The iterator owns nothing and knows no end, so the caller keeps the
 * count.
 */
#pragma once
// Walks an array whose elements lie a fixed number of bytes apart.
#include <type_traits>
#include "physx/PxSimpleTypes.h"

namespace physx {

template <typename T>
class PxStrideIterator {
  using Byte = std::conditional_t<std::is_const_v<T>, const PxU8, PxU8>;

 public:
  explicit PxStrideIterator(T* ptr = nullptr, PxU32 stride = sizeof(T)) : ptr_(ptr), stride_(stride) {}
  // Lets an iterator over U become one over const U, but not the other way round.
  template <typename U, typename = std::enable_if_t<std::is_same_v<const U, T>>>
  PxStrideIterator(const PxStrideIterator<U>& other) : ptr_(other.ptr()), stride_(other.stride()) {}

  T* ptr() const { return ptr_; }
  PxU32 stride() const { return stride_; }
  PxU32 getStride() const { return stride_; }
  T* getPtr() const { return ptr_; }
  bool isValid() const { return ptr_ != nullptr; }

  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  // The index is widened before multiplying, so large offsets do not wrap at 32 bits. With a
  // stride of 32, element 3 starts 96 bytes on.
  T& operator[](PxU32 i) const {
    return *reinterpret_cast<T*>(reinterpret_cast<Byte*>(ptr_) + std::size_t(i) * stride_);
  }
  PxStrideIterator& operator++() {
    ptr_ = reinterpret_cast<T*>(reinterpret_cast<Byte*>(ptr_) + stride_);
    return *this;
  }
  PxStrideIterator operator++(int) {
    PxStrideIterator old = *this;
    ++*this;
    return old;
  }
  PxStrideIterator operator+(PxU32 i) const { return PxStrideIterator(&(*this)[i], stride_); }
  bool operator==(const PxStrideIterator& o) const { return ptr_ == o.ptr_; }
  bool operator!=(const PxStrideIterator& o) const { return ptr_ != o.ptr_; }

 private:
  T* ptr_;
  PxU32 stride_;
};

template <typename T>
PxStrideIterator<T> PxMakeIterator(T* ptr, PxU32 stride = sizeof(T)) {
  return PxStrideIterator<T>(ptr, stride);
}

}  // namespace physx
