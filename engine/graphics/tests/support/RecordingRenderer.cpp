// Stands in for the renderer library: records each creation description
// (with its adapter's LUID) and refuses to create a render system.
#include <vector>
#include "Rendering/IRenderSystem.h"
#include "d3d11/Dxgi.h"

struct RecordedDescription {
  RenderSystemDesc desc;
  LUID adapterLuid;
};

namespace {
std::vector<RecordedDescription> recorded;
}

extern "C" __attribute__((visibility("default"))) HRESULT RenderSystemCreate(const RenderSystemDesc* desc,
                                                                             Rendering::IRenderSystem** out) {
  RecordedDescription r{*desc, {}};
  DXGI_ADAPTER_DESC1 adapter{};
  if (desc->adapter && SUCCEEDED(desc->adapter->GetDesc1(&adapter))) r.adapterLuid = adapter.AdapterLuid;
  recorded.push_back(r);
  if (out) *out = nullptr;
  return E_ABORT;
}

extern "C" __attribute__((visibility("default"))) const std::vector<RecordedDescription>* RecordedDescriptions() {
  return &recorded;
}
