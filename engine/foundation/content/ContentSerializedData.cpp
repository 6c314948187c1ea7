/*
 * Keeps a value tree together with its BSON bytes. Saving goes from the tree through Encode to the
 * cached bytes and then to the destination; loading parses a copy of the payload into a new tree.
 * Both directions run inside DocumentCall, which turns exceptions into HRESULTs.
 */
#include "ContentSerializedData.h"
#include "foundation/Documents.h"
#include "foundation/Exception.h"

namespace CImpl {
namespace {

// Runs a call into the document bridge; its exceptions end here.
template <typename F>
HRESULT DocumentCall(F&& body, HRESULT rejected) noexcept {
  // The function is noexcept, so an exception that got past these handlers would end the process.
  // The caller picks the code for a plain Exception: E_FAIL when encoding, E_NOT_VALID_STATE when
  // parsing.
  try {
    return body();
  } catch (const HRESULTException& e) {
    // The value library itself could not be bound.
    return FAILED(e.Result()) ? e.Result() : E_FAIL;
  } catch (const Exception&) {
    return rejected;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

HRESULT ContentSerializedData::Encode() {
  return DocumentCall(
      [&] {
        std::unique_ptr<char[]> bytes;
        std::uint64_t length = 0;
        ToBson(&bytes, &length, value_.AsObject());
        // Reached only when ToBson has not thrown, so a failed encoding leaves the earlier bytes
        // and count in place.
        bytes_ = std::move(bytes);
        byteCount_ = length;
        return S_OK;
      },
      E_FAIL);
}

HRESULT ContentSerializedData::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  const HRESULT hr = Encode();
  if (FAILED(hr)) return hr;
  *out = byteCount_;
  return S_OK;
}

HRESULT ContentSerializedData::Serialize(UINT64 size, void* dest) {
  if (!dest) return E_NOT_VALID_STATE;
  const HRESULT hr = Encode();
  if (FAILED(hr)) return hr;
  // The tree has just been encoded again, so the size must match this encoding exactly; a larger
  // buffer is refused too.
  if (size != byteCount_) return E_NOT_VALID_STATE;
  if (byteCount_) std::memcpy(dest, bytes_.get(), byteCount_);
  return S_OK;
}

HRESULT ContentSerializedData::GetValue(Serialization::Value* out) {
  if (!out) return E_POINTER;
  *out = value_;
  return S_OK;
}

HRESULT ContentSerializedData::SetValue(const Serialization::Value* value) {
  bytes_.reset();
  byteCount_ = 0;
  if (!value) return S_OK;
  if (value->GetType() != Serialization::Kind::Object) return E_INVALIDARG;
  value_ = *value;
  return S_OK;
}

// Five bytes is the smallest BSON document: a 4-byte length and the closing zero.
HRESULT ContentSerializedData::ReadPayload(UINT64 size, const void* data) {
  // The payload is exactly one document, whose first word is its length.
  if (!data || size < 5 || Content::LoadLE<UINT32>(data) != size) return E_NOT_VALID_STATE;
  return DocumentCall(
      [&] {
        auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
        std::memcpy(bytes.get(), data, static_cast<std::size_t>(size));
        Serialization::Value value = Serialization::Value::FromObject(ParseBson(bytes.get(), size));
        // The members change only after the parse has succeeded, so a rejected document leaves the
        // old tree and bytes.
        bytes_ = std::move(bytes);
        byteCount_ = size;
        value_ = std::move(value);
        return S_OK;
      },
      // A document the reader rejects is malformed content.
      E_NOT_VALID_STATE);
}

}  // namespace CImpl
