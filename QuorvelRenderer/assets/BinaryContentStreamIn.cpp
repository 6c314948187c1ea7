/*
 * Serves a content record's bytes as a seekable input stream, reading straight from the record's
 * memory without a copy of its own.
 */
#include "assets/BinaryContentStreamIn.h"
#include <algorithm>
#include <cstring>
#include <limits>

HRESULT BinaryContentStreamIn::Open(Content::IContentBinaryData* source, std::unique_ptr<BinaryContentStreamIn>* out) {
  if (!source || !out) return E_POINTER;
  out->reset();
  UINT64 size = 0;
  const void* data = nullptr;
  const HRESULT hr = source->GetData(&size, &data);
  if (FAILED(hr)) return hr;
  // Length and position are 32-bit, so a larger size would be cut by the cast below.
  if (size > std::numeric_limits<physx::PxU32>::max()) return E_NOT_VALID_STATE;
  out->reset(new BinaryContentStreamIn(source, static_cast<const BYTE*>(data), static_cast<physx::PxU32>(size)));
  return S_OK;
}

BinaryContentStreamIn::BinaryContentStreamIn(Content::IContentBinaryData* source, const BYTE* data, physx::PxU32 length)
    : source_(source), data_(data), length_(length) {}

BinaryContentStreamIn::~BinaryContentStreamIn() = default;

physx::PxU32 BinaryContentStreamIn::read(void* dest, physx::PxU32 count) {
  // Read and seek both keep the position at or below the length, so this subtraction cannot wrap.
  // With length 10, position 8 and count 5, two bytes are copied.
  const physx::PxU32 n = std::min(length_ - position_, count);
  if (n == 0) return 0;
  std::memcpy(dest, data_ + position_, n);
  position_ += n;
  return n;
}

void BinaryContentStreamIn::seek(physx::PxU32 offset) { position_ = std::min(offset, length_); }
