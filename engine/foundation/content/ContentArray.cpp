/*
 * Keeps an ordered list of content objects and turns it to and from bytes: a 32-bit count, then
 * one record per element in list order. GetSerializedSize adds up the records and Serialize writes
 * them into a buffer the caller sized from that total. ReadPayload walks the same layout and
 * rebuilds each element through the manager. Elements can be containers themselves, so these three
 * methods each take a NestingGuard before they descend.
 */
#include "ContentArray.h"
#include "ContentRecords.h"

namespace CImpl {
namespace {
constexpr UINT64 kElementHeader = Content::kRecordPrefix;  // u64 element size, GUID
}

HRESULT ContentArray::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  Content::NestingGuard nesting;
  if (!nesting.Ok()) return E_NOT_VALID_STATE;
  // The count takes 4 bytes, so an empty array still serializes to 4.
  UINT64 total = 4;
  for (const auto& item : items_)
    if (const HRESULT hr = Content::AddRecordSize(item.Get(), kElementHeader, &total); FAILED(hr)) return hr;
  *out = total;
  return S_OK;
}

HRESULT ContentArray::Serialize(UINT64 size, void* dest) {
  if (!dest || size < 4) return E_INVALIDARG;
  Content::NestingGuard nesting;
  if (!nesting.Ok()) return E_NOT_VALID_STATE;
  if (items_.size() > UINT32_MAX) return E_NOT_VALID_STATE;
  auto* out = static_cast<unsigned char*>(dest);
  Content::StoreLE(out, static_cast<UINT32>(items_.size()));
  UINT64 offset = 4;
  for (const auto& item : items_) {
    // Unsigned subtraction: it relies on offset never passing size, so a record must not report
    // more bytes than the room it was given.
    if (size - offset < kElementHeader) return E_NOT_VALID_STATE;
    UINT64 elementSize = 0;
    const HRESULT hr = Content::WriteRecord(item.Get(), kElementHeader, size - offset, out + offset, &elementSize);
    if (FAILED(hr)) return hr;
    offset += elementSize;
  }
  return S_OK;
}

HRESULT ContentArray::Clear() {
  items_.clear();
  return S_OK;
}

HRESULT ContentArray::GetCount(UINT32* out) {
  if (!out) return E_POINTER;
  *out = static_cast<UINT32>(items_.size());
  return S_OK;
}

HRESULT ContentArray::GetAt(UINT32 index, Content::IContent** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index >= items_.size()) return E_NOT_FOUND;
  return items_[index].CopyTo(out);
}

HRESULT ContentArray::Append(Content::IContent* item) {
  if (!item) return E_INVALIDARG;
  if (items_.size() >= UINT32_MAX) return E_OUTOFMEMORY;
  return Content::Guarded([&] {
    items_.emplace_back(item);
    return S_OK;
  });
}

HRESULT ContentArray::PopBack() {
  // Popping an empty list is not an error: S_FALSE is still a success code.
  if (items_.empty()) return S_FALSE;
  items_.pop_back();
  return S_OK;
}

HRESULT ContentArray::InsertAt(UINT32 index, Content::IContent* item) {
  // An index equal to the count is accepted and adds at the end: with 3 items, 0 to 3 are valid.
  if (!item || index > items_.size()) return E_INVALIDARG;
  if (items_.size() >= UINT32_MAX) return E_OUTOFMEMORY;
  return Content::Guarded([&] {
    items_.emplace(items_.begin() + index, item);
    return S_OK;
  });
}

HRESULT ContentArray::RemoveAt(UINT32 index) {
  if (index >= items_.size()) return E_INVALIDARG;
  items_.erase(items_.begin() + index);
  return S_OK;
}

HRESULT ContentArray::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < 4) return E_NOT_VALID_STATE;
  Content::NestingGuard nesting;
  if (!nesting.Ok()) return E_NOT_VALID_STATE;
  return Content::ForEachRecord(static_cast<const unsigned char*>(data), size, kElementHeader,
                                [&](const unsigned char* element, UINT64 elementSize) {
                                  ComPtr<Content::IContent> child;
                                  // The type id sits after the 8-byte size, and the payload is
                                  // what the header leaves: a 40-byte record carries 16 bytes.
                                  const HRESULT hr = Content::ReadRecord(Manager(), Content::LoadLE<GUID>(element + 8),
                                                                         elementSize - kElementHeader,
                                                                         element + kElementHeader, &child);
                                  if (FAILED(hr)) return hr;
                                  items_.push_back(std::move(child));
                                  return S_OK;
                                });
}

}  // namespace CImpl
