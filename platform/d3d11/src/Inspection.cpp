// What the software device lets other layers see of its objects: shader
// names, and the pixel memory that the 2D drawing layer draws into.
#include "Resource.h"
#include "Shaders.h"
#include "d3d11/SoftwareDevice.h"

namespace SoftwareDevice {

std::string ShaderName(IUnknown* shader) {
  const ShaderObject* s = Unwrap<ShaderObject>(shader);
  return s ? s->Info().name : std::string();
}

HRESULT LockPixels(IUnknown* texture, UINT subresource, SurfacePixels* pixels) {
  if (!pixels) return E_POINTER;
  *pixels = {};
  Texture2DImpl* t = Unwrap<Texture2DImpl>(texture);
  if (!t || subresource >= t->SubresourceCount()) return E_INVALIDARG;
  if (t->Desc().SampleDesc.Count != 1) return E_INVALIDARG;
  t->Lock().lock();
  try {
    pixels->data = t->Writable(subresource);
  } catch (...) {
    t->Lock().unlock();
    return E_OUTOFMEMORY;
  }
  const SubresourceLayout layout = t->Layout(subresource);
  pixels->rowPitch = layout.rowPitch;
  pixels->width = layout.width;
  pixels->height = layout.height;
  pixels->format = t->Desc().Format;
  ++t->PixelLocks();
  return S_OK;
}

HRESULT UnlockPixels(IUnknown* texture, UINT subresource) {
  Texture2DImpl* t = Unwrap<Texture2DImpl>(texture);
  if (!t || subresource >= t->SubresourceCount()) return E_INVALIDARG;
  // Succeeds only on the thread that holds the lock (or when nobody does).
  if (!t->Lock().try_lock()) return DXGI_ERROR_INVALID_CALL;
  if (t->PixelLocks() == 0) {
    t->Lock().unlock();
    return DXGI_ERROR_INVALID_CALL;
  }
  --t->PixelLocks();
  t->Lock().unlock();
  t->Lock().unlock();
  return S_OK;
}

}  // namespace SoftwareDevice
