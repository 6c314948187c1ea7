#include "Factory.h"
#include <new>

namespace d2d {

HRESULT Factory::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_D2DObject) {
    *out = static_cast<Object*>(this);
    return S_OK;
  }
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<ID2D1Factory>() || riid == uuid_of<ID2D1Factory1>())
    return Give(static_cast<ID2D1Factory1*>(this), out);
  if (riid == uuid_of<ID2D1Multithread>()) return Give(static_cast<ID2D1Multithread*>(this), out);
  return E_NOINTERFACE;
}

}  // namespace d2d

extern "C" HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid, const D2D1_FACTORY_OPTIONS* options,
                                     void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (factoryType != D2D1_FACTORY_TYPE_SINGLE_THREADED && factoryType != D2D1_FACTORY_TYPE_MULTI_THREADED)
    return E_INVALIDARG;
  if (options && options->debugLevel > D2D1_DEBUG_LEVEL_INFORMATION) return E_INVALIDARG;
  d2d::Factory* made = new (std::nothrow) d2d::Factory(factoryType);
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->QueryInterface(riid, factory);
  made->ReleaseObject();
  return hr;
}
