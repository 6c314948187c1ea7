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

class Gzip final : public IGzip, public IGzipBound {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == uuid_of<IUnknown>() || riid == uuid_of<IGzip>()) {
      AddRef();
      *object = static_cast<IGzip*>(this);
      return S_OK;
    }
    if (riid == uuid_of<IGzipBound>()) {
      AddRef();
      *object = static_cast<IGzipBound*>(this);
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

  HRESULT SetOutputLimit(UINT64 limit) override {
    outputLimit_ = limit;
    return S_OK;
  }

 private:
  ~Gzip() = default;

  // Compression and decompression differ only in the zlib calls and in
  // which results mean the output buffer was too short.
  struct Pass {
    int (*init)(z_stream*);
    int (*step)(z_stream*, int);
    int (*end)(z_stream*);
    bool (*tooShort)(int result, bool outOfSpace);
  };

  HRESULT Compress(const unsigned char* input, std::uint32_t size) {
    static constexpr Pass deflating{
        [](z_stream* s) { return deflateInit2(s, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY); }, deflate, deflateEnd,
        [](int result, bool outOfSpace) { return result == Z_BUF_ERROR || (result == Z_OK && outOfSpace); }};
    return Run(deflating, input, size, size);
  }

  HRESULT Decompress(const unsigned char* input, std::uint32_t size) {
    // A buffer error with output space left means the input ran out before
    // the stream ended: a truncated block, not a short buffer.
    static constexpr Pass inflating{[](z_stream* s) { return inflateInit2(s, 47); }, inflate, inflateEnd,
                                    [](int result, bool outOfSpace) { return result == Z_BUF_ERROR && outOfSpace; }};
    return Run(inflating, input, size, std::uint64_t{size} * 2);
  }

  // Runs the pass over the whole block, doubling the output buffer until the
  // result fits or the buffer would pass the 32-bit limit or the caller's
  // bound. The buffer never grows past the bound.
  HRESULT Run(const Pass& pass, const unsigned char* input, std::uint32_t size, std::uint64_t capacity) {
    for (;;) {
      bool atBound = false;
      if (outputLimit_ != 0 && capacity >= outputLimit_) {
        capacity = outputLimit_;
        atBound = true;
      }
      if (capacity > kCapacityLimit) return E_FAIL;
      if (capacity > output_.capacity()) {
        // The bytes of a failed attempt are not kept: free them before the
        // larger buffer is taken.
        std::vector<unsigned char>().swap(output_);
      }
      output_.resize(capacity);
      z_stream stream{};
      stream.next_in = const_cast<Bytef*>(input);
      stream.avail_in = size;
      stream.next_out = output_.data();
      stream.avail_out = static_cast<uInt>(capacity);
      if (pass.init(&stream) != Z_OK) {
        pass.end(&stream);
        return E_FAIL;
      }
      const int result = pass.step(&stream, Z_FINISH);
      if (result == Z_STREAM_END) {
        output_.resize(stream.total_out);
        pass.end(&stream);
        return S_OK;
      }
      const bool outOfSpace = stream.avail_out == 0;
      pass.end(&stream);
      if (!pass.tooShort(result, outOfSpace)) return E_FAIL;
      if (atBound) return GZIP_E_OUTPUT_LIMIT;
      capacity *= 2;
    }
  }

  std::vector<unsigned char> output_;
  ULONG refCount_ = 0;
  BYTE mode_ = 1;
  UINT64 outputLimit_ = 0;  // 0: no bound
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
