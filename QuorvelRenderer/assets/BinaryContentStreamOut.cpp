/*
 * Gathers written bytes in a growing buffer and passes them to the target record only when Commit
 * is called.
 */
#include "assets/BinaryContentStreamOut.h"
#include <new>
#include <stdexcept>

BinaryContentStreamOut::BinaryContentStreamOut(Content::IContentBinaryData* target) : target_(target) {}

BinaryContentStreamOut::~BinaryContentStreamOut() = default;

physx::PxU32 BinaryContentStreamOut::write(const void* src, physx::PxU32 count) {
  if (count == 0) return 0;
  // Cooking sees a short write and fails; nothing is thrown through PhysX.
  try {
    const auto* bytes = static_cast<const BYTE*>(src);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  // A full write returns the count asked for, which differs from the 0 of a failed append.
  return count;
}

HRESULT BinaryContentStreamOut::Commit() {
  if (!target_) return E_POINTER;
  // The buffer is not emptied afterwards, so another call would hand over the same bytes again.
  const HRESULT hr = target_->Write(bytes_.size(), bytes_.data());
  if (SUCCEEDED(hr)) cooked_ = true;
  return hr;
}
