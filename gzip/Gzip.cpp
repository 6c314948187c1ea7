// QuorvelGzip: compresses and decompresses whole memory blocks.
#include <zlib.h>
#include <cstring>
#include <limits>
#include <new>
#include <vector>
#include "IGzip.h"

namespace {

constexpr std::uint32_t kMinimumInput = 32;
constexpr std::uint64_t kCapacityLimit = std::numeric_limits<std::uint32_t>::max();

class Gzip final : public IGzip {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == uuid_of<IUnknown>() || riid == uuid_of<IGzip>()) {
      AddRef();
      *object = static_cast<IGzip*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  ULONG AddRef() override { return __atomic_add_fetch(&refCount_, 1, __ATOMIC_SEQ_CST); }

  ULONG Release() override {
    const ULONG count = __atomic_sub_fetch(&refCount_, 1, __ATOMIC_SEQ_CST);
    if (count == 0) delete this;
    return count;
  }

  HRESULT Init(BYTE compress) override {
    mode_ = compress;
    return Reset();
  }

  HRESULT Reset() override {
    output_.clear();
    return S_OK;
  }

  HRESULT Process(UINT32 size, const void* data) override {
    if (!data && size != 0) return E_POINTER;
    try {
      // Short blocks are widened to 32 zero-padded bytes.
      unsigned char padded[kMinimumInput] = {};
      const unsigned char* input = static_cast<const unsigned char*>(data);
      if (size < kMinimumInput) {
        if (size) std::memcpy(padded, data, size);
        input = padded;
        size = kMinimumInput;
      }
      return mode_ ? Compress(input, size) : Decompress(input, size);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT GetSize(INT32* size) override {
    if (!size) return E_POINTER;
    *size = static_cast<INT32>(output_.size());
    return S_OK;
  }

  HRESULT GetData(UINT32 size, void* destination) override {
    if (!destination) return E_POINTER;
    if (size != output_.size()) return E_INVALIDARG;
    if (size) std::memcpy(destination, output_.data(), size);
    return S_OK;
  }

 private:
  ~Gzip() = default;

  HRESULT Compress(const unsigned char* input, std::uint32_t size) {
    std::uint64_t capacity = size;
    for (;;) {
      if (capacity > kCapacityLimit) return E_FAIL;
      output_.resize(capacity);
      z_stream stream{};
      stream.next_in = const_cast<Bytef*>(input);
      stream.avail_in = size;
      stream.next_out = output_.data();
      stream.avail_out = static_cast<uInt>(capacity);
      if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        deflateEnd(&stream);
        return E_FAIL;
      }
      const int result = deflate(&stream, Z_FINISH);
      if (result == Z_STREAM_END) {
        output_.resize(stream.total_out);
        deflateEnd(&stream);
        return S_OK;
      }
      deflateEnd(&stream);
      if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_out == 0)) {
        capacity *= 2;
        continue;
      }
      return E_FAIL;
    }
  }

  HRESULT Decompress(const unsigned char* input, std::uint32_t size) {
    std::uint64_t capacity = std::uint64_t{size} * 2;
    for (;;) {
      if (capacity > kCapacityLimit) return E_FAIL;
      output_.resize(capacity);
      z_stream stream{};
      stream.next_in = const_cast<Bytef*>(input);
      stream.avail_in = size;
      stream.next_out = output_.data();
      stream.avail_out = static_cast<uInt>(capacity);
      if (inflateInit2(&stream, 47) != Z_OK) {
        inflateEnd(&stream);
        return E_FAIL;
      }
      const int result = inflate(&stream, Z_FINISH);
      if (result == Z_STREAM_END) {
        output_.resize(stream.total_out);
        inflateEnd(&stream);
        return S_OK;
      }
      const bool outOfSpace = stream.avail_out == 0;
      inflateEnd(&stream);
      // A buffer error with output space left means the input ran out before
      // the stream ended: a truncated block, not a short buffer.
      if (result == Z_BUF_ERROR && outOfSpace) {
        capacity *= 2;
        continue;
      }
      return E_FAIL;
    }
  }

  std::vector<unsigned char> output_;
  ULONG refCount_ = 0;
  BYTE mode_ = 1;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT CreateGzip(REFIID riid, void** object) {
  Gzip* gzip = new (std::nothrow) Gzip();
  if (!gzip) {
    if (object) *object = nullptr;
    return E_OUTOFMEMORY;
  }
  gzip->AddRef();
  const HRESULT hr = gzip->QueryInterface(riid, object);
  gzip->Release();
  return hr;
}
