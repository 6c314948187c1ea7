#include "TextFactory.h"
#include <mutex>
#include <new>

namespace d2d {

namespace {
// The shared factory lives while someone holds it; the next request after
// its last release makes a new one.
std::mutex sharedMutex;
TextFactory* shared = nullptr;
}  // namespace

TextFactory::~TextFactory() {
  std::lock_guard hold(sharedMutex);
  if (shared == this) shared = nullptr;
}

TextFactory* TextFactory::Shared() {
  std::lock_guard hold(sharedMutex);
  if (shared && shared->TryAddRef()) return shared;
  shared = new (std::nothrow) TextFactory();
  return shared;
}

HRESULT TextFactory::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_D2DObject) {
    *out = static_cast<Object*>(this);
    return S_OK;
  }
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<IDWriteFactory>())
    return Give(static_cast<IDWriteFactory*>(this), out);
  return E_NOINTERFACE;
}

}  // namespace d2d

extern "C" HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  d2d::TextFactory* made = nullptr;
  if (factoryType == DWRITE_FACTORY_TYPE_SHARED)
    made = d2d::TextFactory::Shared();
  else if (factoryType == DWRITE_FACTORY_TYPE_ISOLATED)
    made = new (std::nothrow) d2d::TextFactory();
  else
    return E_INVALIDARG;
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->QueryInterface(iid, reinterpret_cast<void**>(factory));
  made->ReleaseObject();
  return hr;
}
