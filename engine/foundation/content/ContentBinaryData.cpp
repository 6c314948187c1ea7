/*
 * Holds a block of uninterpreted bytes with a GUID and copies it in and out. The serialized form
 * is a 24-byte header followed by the bytes, which Serialize writes and ReadPayload checks and
 * copies back. Read and Write copy through the caller's memory, while GetData lends the internal
 * block.
 */
#include "ContentBinaryData.h"

namespace CImpl {
namespace {
constexpr UINT64 kHeader = 24;  // GUID kind, u64 byte count
}

HRESULT ContentBinaryData::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  *out = kHeader + data_.size();
  return S_OK;
}

HRESULT ContentBinaryData::Serialize(UINT64 size, void* dest) {
  // size is compared with the header first, since the unsigned subtraction would otherwise wrap.
  if (!dest || size < kHeader || size - kHeader < data_.size()) return E_INVALIDARG;
  auto* out = static_cast<unsigned char*>(dest);
  Content::StoreLE(out, kind_);
  Content::StoreLE(out + 16, static_cast<UINT64>(data_.size()));
  if (!data_.empty()) std::memcpy(out + kHeader, data_.data(), data_.size());
  return S_OK;
}

HRESULT ContentBinaryData::GetKind(GUID* out) {
  if (!out) return E_POINTER;
  *out = kind_;
  return S_OK;
}

HRESULT ContentBinaryData::SetKind(const GUID* kind) {
  if (!kind) return E_INVALIDARG;
  kind_ = *kind;
  return S_OK;
}

HRESULT ContentBinaryData::Read(UINT64* size, void* dest) {
  if (!size) return E_INVALIDARG;
  // A null dest only asks for the size, so a caller can query, allocate and call again.
  if (!dest) {
    *size = data_.size();
    return S_OK;
  }
  if (*size < data_.size()) return E_INVALIDARG;
  if (!data_.empty()) std::memcpy(dest, data_.data(), data_.size());
  *size = data_.size();
  return S_OK;
}

HRESULT ContentBinaryData::Write(UINT64 size, const void* src) {
  if (!src && size != 0) return E_INVALIDARG;
  return Content::Guarded([&] {
    const auto* bytes = static_cast<const unsigned char*>(src);
    data_.assign(bytes, bytes + size);
    return S_OK;
  });
}

HRESULT ContentBinaryData::GetData(UINT64* size, const void** data) {
  if (!size || !data) return E_POINTER;
  *size = data_.size();
  *data = data_.data();
  return S_OK;
}

HRESULT ContentBinaryData::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < kHeader) return E_NOT_VALID_STATE;
  const auto* in = static_cast<const unsigned char*>(data);
  const UINT64 byteCount = Content::LoadLE<UINT64>(in + 16);
  // With size 34 at most 10 bytes may be claimed; anything after the claimed bytes is ignored.
  if (byteCount > size - kHeader) return E_NOT_VALID_STATE;
  kind_ = Content::LoadLE<GUID>(in);
  data_.assign(in + kHeader, in + kHeader + byteCount);
  return S_OK;
}

}  // namespace CImpl
