// Compressed blocks through CreateGzip: the first byte picks what is done
// with the rest. Bit 0 clear: decompress it as it stands (zlib or gzip
// framing), with an output bound when bit 1 is set (from the next byte).
// Bit 0 set: compress it, decompress the result and check the round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "IGzip.h"
#include "win32/ComPtr.h"

extern "C" HRESULT CreateGzip(REFIID riid, void** object);

namespace {

constexpr std::size_t kMaxInput = 1 << 16;

// Init, Process, GetSize, GetData: the order every client uses.
HRESULT Run(IGzip* gzip, BYTE compress, const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out) {
  HRESULT hr = gzip->Init(compress);
  if (FAILED(hr)) return hr;
  hr = gzip->Process(static_cast<UINT32>(size), data);
  if (FAILED(hr)) return hr;
  INT32 length = -1;
  hr = gzip->GetSize(&length);
  if (FAILED(hr)) return hr;
  if (length < 0) std::abort();
  // An empty result still needs a destination.
  out->assign(static_cast<std::size_t>(length) + 1, 0);
  hr = gzip->GetData(static_cast<UINT32>(length), out->data());
  out->pop_back();
  return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const std::uint8_t op = data[0];
  ++data;
  --size;

  ComPtr<IGzip> gzip;
  if (FAILED(CreateGzip(uuid_of<IGzip>(), reinterpret_cast<void**>(gzip.ReleaseAndGetAddressOf())))) std::abort();
  std::vector<std::uint8_t> first, second;
  if (op % 2 == 0) {
    UINT64 limit = 0;
    if ((op & 2) && size > 0) {
      limit = (UINT64{data[0]} + 1) * 1024;
      ComPtr<IGzipBound> bound;
      if (gzip->QueryInterface(uuid_of<IGzipBound>(), reinterpret_cast<void**>(bound.GetAddressOf())) != S_OK ||
          bound->SetOutputLimit(limit) != S_OK) {
        std::abort();
      }
      ++data;
      --size;
    }
    const HRESULT hr = Run(gzip.Get(), 0, data, size, &first);
    if (FAILED(hr) && hr != E_FAIL && !(limit && hr == GZIP_E_OUTPUT_LIMIT)) std::abort();
    if (SUCCEEDED(hr) && limit && first.size() > limit) std::abort();
    return 0;
  }
  if (FAILED(Run(gzip.Get(), 1, data, size, &first))) std::abort();
  if (FAILED(Run(gzip.Get(), 0, first.data(), first.size(), &second))) std::abort();
  // Blocks under 32 bytes come back as 32: the input, then zeros.
  std::vector<std::uint8_t> expected(data, data + size);
  if (expected.size() < 32) expected.resize(32, 0);
  if (second != expected) std::abort();
  return 0;
}
