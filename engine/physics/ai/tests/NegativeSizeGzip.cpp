// A stand-in for the compression library whose objects report a negative
// output size, as a faulty or hostile library might.
#include <new>
#include "IGzip.h"

namespace {
// COM-style reference counting decides the lifetime: the count starts at zero, and the private
// destructor leaves Release as the way to destroy an object.
class NegativeSizeGzip final : public IGzip, public IGzipBound {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // The casts matter because each base can sit at its own address. IUnknown is answered through
    // IGzip, so repeated requests for it give the same pointer.
    if (riid == uuid_of<IGzipBound>()) {
      *object = static_cast<IGzipBound*>(this);
    } else if (riid == uuid_of<IUnknown>() || riid == uuid_of<IGzip>()) {
      *object = static_cast<IGzip*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG count = --count_;
    if (count == 0) delete this;
    return count;
  }
  HRESULT Init(BYTE) override { return S_OK; }
  HRESULT Reset() override { return S_OK; }
  HRESULT Process(UINT32, const void*) override { return S_OK; }
  // Pairs a size of -1 with S_OK, so a caller that checks only the HRESULT goes on with it; read
  // as an unsigned 32-bit number it is 4294967295.
  HRESULT GetSize(INT32* size) override {
    *size = -1;
    return S_OK;
  }
  HRESULT GetData(UINT32, void*) override { return E_UNEXPECTED; }
  HRESULT SetOutputLimit(UINT64) override { return S_OK; }

 private:
  ~NegativeSizeGzip() = default;
  ULONG count_ = 0;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT CreateGzip(REFIID riid, void** object) {
  NegativeSizeGzip* gzip = new (std::nothrow) NegativeSizeGzip();
  if (!gzip) return E_OUTOFMEMORY;
  // Holds the object during the query. On success the count goes 1, 2, 1 and the caller owns the
  // last reference; on failure it goes 1, 0 and the object is deleted.
  gzip->AddRef();
  const HRESULT hr = gzip->QueryInterface(riid, object);
  gzip->Release();
  return hr;
}
