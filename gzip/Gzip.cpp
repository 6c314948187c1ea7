// QuorvelGzip: compresses and decompresses whole memory blocks.
#include <zlib.h>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <new>
#include <vector>
#include "IGzip.h"

namespace {

constexpr std::uint32_t kMinimumInput = 32;
constexpr std::uint64_t kCapacityLimit = std::numeric_limits<std::uint32_t>::max();

// Leaves new bytes as they are: zlib writes every byte the output keeps, so
// filling room it may not use would only cost time.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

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

  // Runs the pass over the whole block in one stream, doubling the output
  // buffer (and keeping what it holds) whenever the stream runs out of room,
  // until the result fits or the buffer would pass the 32-bit limit or the
  // caller's bound. The buffer never grows past the bound. Each pass goes on
  // where it stopped, so the result is the one a single pass into a large
  // enough buffer gives.
  HRESULT Run(const Pass& pass, const unsigned char* input, std::uint32_t size, std::uint64_t capacity) {
    z_stream stream{};
    bool started = false;
    struct End {
      const Pass& pass;
      z_stream& stream;
      bool& started;
      ~End() {
        if (started) pass.end(&stream);
      }
    } end{pass, stream, started};
    for (;;) {
      bool atBound = false;
      if (outputLimit_ != 0 && capacity >= outputLimit_) {
        capacity = outputLimit_;
        atBound = true;
      }
      if (capacity > kCapacityLimit) return E_FAIL;
      const std::size_t produced = started ? stream.total_out : 0;
      if (capacity > output_.capacity()) {
        // Exactly the room asked for, so the bound holds for the buffer too.
        // Nothing of an earlier block is kept: free it before the larger
        // buffer is taken.
        if (!started) Buffer().swap(output_);
        Buffer bigger;
        bigger.reserve(capacity);
        bigger.assign(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(produced));
        output_.swap(bigger);
      }
      output_.resize(capacity);
      stream.next_out = output_.data() + produced;
      stream.avail_out = static_cast<uInt>(capacity - produced);
      if (!started) {
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = size;
        started = true;
        if (pass.init(&stream) != Z_OK) return E_FAIL;
      }
      const int result = pass.step(&stream, Z_FINISH);
      if (result == Z_STREAM_END) {
        output_.resize(stream.total_out);
        return S_OK;
      }
      if (!pass.tooShort(result, stream.avail_out == 0)) return E_FAIL;
      if (atBound) return GZIP_E_OUTPUT_LIMIT;
      capacity *= 2;
    }
  }

  using Buffer = std::vector<unsigned char, UninitialisedAllocator<unsigned char>>;
  Buffer output_;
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
