#include "ContentRecords.h"

namespace Content {

HRESULT ReadRecord(IContentManager* manager, REFGUID typeId, UINT64 size, const void* data, ComPtr<IContent>* out) {
  if (!manager) return E_NOT_VALID_STATE;
  ComPtr<IContentFactory> factory;
  HRESULT hr = manager->GetFactory(typeId, factory.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IContent> child;
  hr = factory->CreateFromData(size, data, uuid_of<IContent>(),
                               reinterpret_cast<void**>(child.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  if (!child) return E_UNEXPECTED;
  *out = std::move(child);
  return S_OK;
}

}  // namespace Content
