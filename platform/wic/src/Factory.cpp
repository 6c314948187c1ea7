// The imaging factory, its class object, and the library's class-object
// export through which CoCreateInstance reaches them.
#include <algorithm>
#include <new>
#include <string>
#include "WicInternal.h"
#include "wic/WicTest.h"
#include "win32/Text.h"

namespace wic {
namespace {

// Leads from a class id to an open decoder. DllGetClassObject makes a FactoryClass, whose
// CreateInstance makes an ImagingFactory, which opens files by mapping them and passing the bytes
// to CreateDecoder. CreateDecoderFromMemory skips the COM steps and the file, and joins the same
// path at CreateDecoder. None of the classes here declares data of its own.
class ImagingFactory final : public Object<IWICImagingFactory2> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICImagingFactory || riid == IID_IWICImagingFactory2) {
      *object = static_cast<IWICImagingFactory2*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT CreateDecoderFromFilename(LPCWSTR fileName, const GUID*, DWORD desiredAccess, WICDecodeOptions options,
                                    IWICBitmapDecoder** decoder) override {
    if (!decoder) return E_INVALIDARG;
    *decoder = nullptr;
    // Reading is the only access accepted. Either cache option is allowed, and the choice changes
    // nothing further on.
    if (!fileName || desiredAccess != GENERIC_READ ||
        (options != WICDecodeMetadataCacheOnDemand && options != WICDecodeMetadataCacheOnLoad)) {
      return E_INVALIDARG;
    }
    // Building the path can throw; the catch turns that into an error code so that no bad_alloc
    // crosses the COM interface.
    try {
      std::string path = Utf16ToUtf8(fileName);
      // Replacing after the conversion is enough, because in UTF-8 a backslash byte is never part
      // of a longer character. "art\sky.png" becomes "art/sky.png".
      std::replace(path.begin(), path.end(), '\\', '/');
      std::shared_ptr<const ImageBytes> bytes;
      const HRESULT hr = MapFile(path.c_str(), &bytes);
      if (FAILED(hr)) return hr;
      return CreateDecoder(std::move(bytes), decoder);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT CreateFormatConverter(IWICFormatConverter** converter) override {
    if (!converter) return E_INVALIDARG;
    return CreateConverter(converter);
  }
};

class FactoryClass final : public Object<IClassFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == uuid_of<IClassFactory>()) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* factory = new (std::nothrow) ImagingFactory();
    if (!factory) return E_OUTOFMEMORY;
    // The new object starts with one reference and QueryInterface adds the caller's. Release then
    // drops the first, which leaves the caller as sole owner, or destroys the object when riid is
    // not supported.
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
  }

  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace
}  // namespace wic

extern "C" PLATFORM_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Both class ids lead to the same class object, so either one yields a factory that also answers
  // to IWICImagingFactory2.
  if (clsid != CLSID_WICImagingFactory && clsid != CLSID_WICImagingFactory2) return CLASS_E_CLASSNOTAVAILABLE;
  auto* classObject = new (std::nothrow) wic::FactoryClass();
  if (!classObject) return E_OUTOFMEMORY;
  const HRESULT hr = classObject->QueryInterface(riid, object);
  classObject->Release();
  return hr;
}

namespace WicTest {

HRESULT CreateDecoderFromMemory(const void* data, std::size_t size, IWICBitmapDecoder** decoder) {
  if (!decoder) return E_INVALIDARG;
  *decoder = nullptr;
  std::shared_ptr<const wic::ImageBytes> bytes;
  const HRESULT hr = wic::CopyBytes(data, size, &bytes);
  if (FAILED(hr)) return hr;
  return wic::CreateDecoder(std::move(bytes), decoder);
}

}  // namespace WicTest
