/*
 * Holds bone matrices in one contiguous list and stores them as a count followed by the raw
 * matrices. Serialize and ReadPayload copy the whole list as a block, so the layout of Float4x4 is
 * also the file layout.
 */
#include "ContentSkeletonData.h"

namespace CImpl {
namespace {
constexpr UINT64 kHeader = 4;  // u32 bone count
constexpr UINT64 kMatrix = sizeof(Content::Float4x4);
}  // namespace

HRESULT ContentSkeletonData::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  *out = kHeader + kMatrix * bones_.size();
  return S_OK;
}

HRESULT ContentSkeletonData::Serialize(UINT64 size, void* dest) {
  // A larger destination is accepted. The count is stored in 32 bits, so a longer list is refused
  // instead of being cut short.
  if (!dest || size < kHeader + kMatrix * bones_.size() || bones_.size() > UINT32_MAX) return E_NOT_VALID_STATE;
  auto* out = static_cast<unsigned char*>(dest);
  Content::StoreLE(out, static_cast<UINT32>(bones_.size()));
  if (!bones_.empty()) std::memcpy(out + kHeader, bones_.data(), kMatrix * bones_.size());
  return S_OK;
}

HRESULT ContentSkeletonData::Clear() {
  bones_.clear();
  return S_OK;
}

HRESULT ContentSkeletonData::AppendBone(UINT64, const Content::Float4x4* bone) {
  if (!bone) return E_INVALIDARG;
  return Content::Guarded([&] {
    bones_.push_back(*bone);
    return S_OK;
  });
}

// Replaces the whole list. A count of 0 may come with a null pointer and empties it.
HRESULT ContentSkeletonData::SetBones(UINT32 count, UINT64, const Content::Float4x4* bones) {
  if (count && !bones) return E_INVALIDARG;
  return Content::Guarded([&] {
    bones_.assign(bones, bones + count);
    return S_OK;
  });
}

HRESULT ContentSkeletonData::GetMatrixSize(UINT32* out) {
  if (!out) return E_POINTER;
  *out = kMatrix;
  return S_OK;
}

// The pointer refers to the list's own storage and may dangle once bones are added, replaced or
// read again.
HRESULT ContentSkeletonData::GetBones(UINT32* count, const Content::Float4x4** data) {
  if (!count || !data) return E_POINTER;
  *count = static_cast<UINT32>(bones_.size());
  *data = bones_.data();
  return S_OK;
}

HRESULT ContentSkeletonData::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < kHeader) return E_NOT_VALID_STATE;
  const auto* in = static_cast<const unsigned char*>(data);
  const UINT32 boneCount = Content::LoadLE<UINT32>(in);
  // The division rounds down, so a partly present matrix does not count. Bytes after the last
  // declared matrix are ignored.
  if ((size - kHeader) / kMatrix < boneCount) return E_NOT_VALID_STATE;
  bones_.resize(boneCount);
  if (boneCount) std::memcpy(bones_.data(), in + kHeader, kMatrix * boneCount);
  return S_OK;
}

}  // namespace CImpl
