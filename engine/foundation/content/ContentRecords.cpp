/*
 * Measures, writes and reads one child record at a time on behalf of a container. A writer sums
 * the records with AddRecordSize, then emits them with WriteRecord; a reader hands each payload to
 * ReadRecord, which has the manager's factory rebuild the child.
 */
#include "ContentRecords.h"
#include "ContentCommon.h"

namespace Content {

HRESULT AddRecordSize(IContent* child, UINT64 headerSize, UINT64* total) {
  UINT64 childSize = 0;
  const HRESULT hr = child->GetSerializedSize(&childSize);
  if (FAILED(hr)) return hr;
  // The header may already be in *total when the second addition fails, so the total is unusable
  // after an error.
  if (!CheckedAdd(*total, headerSize, total) || !CheckedAdd(*total, childSize, total)) return E_ARITHMETIC_OVERFLOW;
  return S_OK;
}

HRESULT WriteRecord(IContent* child, UINT64 headerSize, UINT64 room, unsigned char* record, UINT64* recordSize) {
  GUID typeId{};
  UINT64 childSize = 0;
  HRESULT hr = child->GetTypeId(&typeId);
  if (FAILED(hr)) return hr;
  hr = child->GetSerializedSize(&childSize);
  if (FAILED(hr)) return hr;
  UINT64 size = 0;
  // Checked before the first byte is written: a 24-byte header and a 100-byte child need 124
  // bytes, so a room of 123 is refused.
  if (!CheckedAdd(headerSize, childSize, &size) || size > room) return E_NOT_VALID_STATE;
  StoreLE(record, size);
  StoreLE(record + 8, typeId);
  hr = child->Serialize(childSize, record + headerSize);
  if (FAILED(hr)) return hr;
  *recordSize = size;
  return S_OK;
}

HRESULT ReadRecord(IContentManager* manager, REFGUID typeId, UINT64 size, const void* data, ComPtr<IContent>* out) {
  if (!manager) return E_NOT_VALID_STATE;
  ComPtr<IContentFactory> factory;
  HRESULT hr = manager->GetFactory(typeId, factory.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IContent> child;
  hr = factory->CreateFromData(size, data, uuid_of<IContent>(),
                               reinterpret_cast<void**>(child.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  // Stops a factory that reports success without an object from putting a null child into a
  // container.
  if (!child) return E_UNEXPECTED;
  *out = std::move(child);
  return S_OK;
}

}  // namespace Content
