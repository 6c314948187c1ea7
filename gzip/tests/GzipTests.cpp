/*
 * Exercises the compression module from outside, through the factory it exports and its two
 * COM-style interfaces. Blocks go through one helper that performs the client call order, and the
 * results are compared with zlib used directly or with the original bytes. The objects are reused
 * from block to block, so leftovers of an earlier result would show up in a later one. Memory
 * claims rest on the replaced operator new: its record is reset just before the measured call and
 * read right after it.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>
#include "IGzip.h"
#include "win32/ComPtr.h"
#include "win32/Loader.h"

// Tracks the largest single allocation, to show decompression memory stays
// bounded by the real output.
#include "AllocationTracking.h"
#include "ZlibBomb.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The static local loads the module on the first call and keeps the pointer for later ones. The
// module is not unloaded, so the pointer stays valid. A failed load or lookup yields null.
CreateGzipFn Factory() {
  static CreateGzipFn fn = [] {
    HMODULE module = LoadLibraryW(u"QuorvelGzip.dll");
    return module ? GetProcAddressAs<CreateGzipFn>(module, "CreateGzip") : nullptr;
  }();
  return fn;
}

ComPtr<IGzip> NewGzip() {
  ComPtr<IGzip> gzip;
  EXPECT_NE(Factory(), nullptr);
  // The factory hands over one reference, which the smart pointer takes as its own and releases at
  // the end. EXPECT is used because ASSERT can't appear in a function that returns a value.
  EXPECT_EQ(Factory()(uuid_of<IGzip>(), reinterpret_cast<void**>(gzip.ReleaseAndGetAddressOf())), S_OK);
  return gzip;
}

// The client sequence: Init, Process, GetSize, GetData.
HRESULT RunBlock(IGzip* gzip, bool compress, const Bytes& input, Bytes* output) {
  HRESULT hr = gzip->Init(compress ? 1 : 0);
  if (FAILED(hr)) return hr;
  // An empty vector may give a null pointer here, which Process accepts as long as the size is 0.
  hr = gzip->Process(static_cast<UINT32>(input.size()), input.data());
  if (FAILED(hr)) return hr;
  INT32 size = -1;
  hr = gzip->GetSize(&size);
  if (FAILED(hr)) return hr;
  // GetData refuses a size other than the exact result size, so the output is made precisely that
  // long. On an earlier failure the output keeps what it held.
  output->assign(static_cast<std::size_t>(size), 0);
  return gzip->GetData(static_cast<UINT32>(size), output->data());
}

// The fixed seed makes the bytes the same on every run. Such data doesn't compress, so it packs to
// slightly more than its own size.
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

Bytes RepetitiveBytes(std::size_t n) {
  Bytes b(n);
  // The index stays in 0 to 6, so the literal's terminating NUL is not used. The period of 7 bytes
  // makes the data compress very well.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>("quorvel"[i % 7]);
  return b;
}

// Makes input independently of the module, at different settings. The window bits choose the
// framing: 15 gives a zlib header and Adler-32, 31 (15 + 16) gives gzip framing.
Bytes ZlibCompress(const Bytes& in, int windowBits) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&s, in.size()) + 64);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TEST(Gzip, RoundTripsEverySizeOfRandomAndRepetitiveData) {
  struct Case {
    std::size_t size;
    bool random;
  };
  // Sizes 31, 32 and 33 straddle the padding threshold, 0 and 1 are the smallest blocks, and 1 MiB
  // makes the buffers grow.
  const Case cases[] = {{0, true},  {1, true},  {31, true},  {32, true},  {33, true},  {100, true},     {1 << 20, true},
                        {0, false}, {1, false}, {31, false}, {32, false}, {33, false}, {1 << 20, false}};
  auto gzip = NewGzip();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.random ? " random" : " repetitive"));
    const Bytes input = c.random ? RandomBytes(c.size, 7) : RepetitiveBytes(c.size);
    Bytes packed, unpacked;
    ASSERT_EQ(RunBlock(gzip.Get(), true, input, &packed), S_OK);
    ASSERT_EQ(RunBlock(gzip.Get(), false, packed, &unpacked), S_OK);
    // Blocks under 32 bytes come back as 32: the input, then zeros.
    Bytes expected = input;
    if (expected.size() < 32) expected.resize(32, 0);
    EXPECT_EQ(unpacked, expected);
    // 1 MiB / 100 is 10,485 bytes: proof that the data was really compressed and not just stored.
    if (!c.random && c.size == (1u << 20)) {
      EXPECT_LT(packed.size(), input.size() / 100);
    }
  }
}

TEST(Gzip, TenBytesComeBackPaddedToThirtyTwo) {
  auto gzip = NewGzip();
  const Bytes input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes packed, unpacked;
  ASSERT_EQ(RunBlock(gzip.Get(), true, input, &packed), S_OK);
  ASSERT_EQ(RunBlock(gzip.Get(), false, packed, &unpacked), S_OK);
  ASSERT_EQ(unpacked.size(), 32u);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), unpacked.begin()));
  // The ten input bytes are followed by 22 zeros. The caller has to remember the true length, as
  // the block doesn't record it.
  EXPECT_TRUE(std::all_of(unpacked.begin() + 10, unpacked.end(), [](unsigned char c) { return c == 0; }));
}

TEST(Gzip, CompressesToZlibFormatAtLevelNine) {
  auto gzip = NewGzip();
  const Bytes input = RepetitiveBytes(5000);
  Bytes packed;
  ASSERT_EQ(RunBlock(gzip.Get(), true, input, &packed), S_OK);
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed[0], 0x78);
  EXPECT_EQ(packed[1], 0xDA);  // level 9 header
  Bytes back(input.size());
  // In and out: the room in the buffer going in, the number of bytes written coming out. zlib's
  // own reader also verifies the header and the checksum.
  uLongf length = back.size();
  ASSERT_EQ(uncompress(back.data(), &length, packed.data(), packed.size()), Z_OK);
  EXPECT_EQ(back, input);
}

// A block whose result outgrows the first buffer goes on in the same stream
// in a larger one: the bytes are those of one pass into a buffer that is
// large enough from the start, at the same settings.
TEST(Gzip, ABlockThatOutgrowsItsBufferGivesTheBytesOfOnePass) {
  struct Case {
    const char* name;
    Bytes input;
  };
  // Compression starts with room for the input's size and doubles it. The 100 random bytes pack to
  // more than 100, so the pass stops when the buffer is full and goes on in one of 200.
  const Case cases[] = {
      {"random, a little larger packed", RandomBytes(100, 1)},
      {"random 1 MiB", RandomBytes((1 << 20) + 7, 2)},
      {"random 64 KiB and 3 bytes", RandomBytes((1 << 16) + 3, 6)},
  };
  auto gzip = NewGzip();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z_stream s{};
    // These must match the module's own settings: level 9, window bits 15, memory level 9. Other
    // values would give a valid stream with different bytes, and the comparison below would fail.
    ASSERT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes onePass(deflateBound(&s, c.input.size()));
    s.next_in = const_cast<Bytef*>(c.input.data());
    s.avail_in = static_cast<uInt>(c.input.size());
    s.next_out = onePass.data();
    s.avail_out = static_cast<uInt>(onePass.size());
    ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    onePass.resize(s.total_out);
    deflateEnd(&s);
    ASSERT_GT(onePass.size(), c.input.size()) << "the case must make the buffer grow";
    Bytes packed, unpacked;
    ASSERT_EQ(RunBlock(gzip.Get(), true, c.input, &packed), S_OK);
    EXPECT_EQ(packed, onePass);
    // Repetitive data inflates through many doublings of its buffer.
    ASSERT_EQ(RunBlock(gzip.Get(), false, ZlibCompress(RepetitiveBytes(c.input.size()), 15), &unpacked), S_OK);
    EXPECT_EQ(unpacked, RepetitiveBytes(c.input.size()));
  }
}

TEST(Gzip, DecompressesZlibAndGzipFramingAlikeAndIgnoresTrailingGarbage) {
  auto gzip = NewGzip();
  const Bytes input = RandomBytes(4000, 3);
  Bytes fromZlib, fromGzip, fromTrailing;
  ASSERT_EQ(RunBlock(gzip.Get(), false, ZlibCompress(input, 15), &fromZlib), S_OK);
  ASSERT_EQ(RunBlock(gzip.Get(), false, ZlibCompress(input, 31), &fromGzip), S_OK);
  Bytes trailing = ZlibCompress(input, 15);
  // The cast keeps the low byte, so i = 7 gives 259 - 256 = 3. Inflating stops at the end of the
  // stream and leaves these bytes unread.
  for (int i = 0; i < 100; ++i) trailing.push_back(static_cast<unsigned char>(i * 37));
  ASSERT_EQ(RunBlock(gzip.Get(), false, trailing, &fromTrailing), S_OK);
  EXPECT_EQ(fromZlib, input);
  EXPECT_EQ(fromGzip, input);
  EXPECT_EQ(fromTrailing, input);
}

TEST(Gzip, TruncatedAndCorruptInputFailsWithBoundedMemory) {
  auto gzip = NewGzip();
  const Bytes input = RepetitiveBytes(1 << 20);
  const Bytes packed = ZlibCompress(input, 15);
  struct Case {
    const char* name;
    Bytes data;
  };
  // Damage in the middle may give an invalid code, a stream that runs out or wrong output that the
  // checksum exposes. All of these have to end in E_FAIL.
  Bytes corrupt = packed;
  corrupt[packed.size() / 2] ^= 0xFF;
  corrupt[packed.size() / 2 + 1] ^= 0x55;
  Bytes badHeader = packed;
  // The low four bits of a zlib header's first byte name the method, 8 for deflate. 0x12 has 2
  // there.
  badHeader[0] = 0x12;
  // Without its checksum a block yields all its output but does not reach the stream's end, so it
  // fails too. The two-byte header is widened to 32 bytes with zeros, which read as a stored block
  // whose length check doesn't match.
  const Case cases[] = {
      {"truncated to half", Bytes(packed.begin(), packed.begin() + packed.size() / 2)},
      {"truncated before checksum", Bytes(packed.begin(), packed.end() - 4)},
      {"truncated to header", Bytes(packed.begin(), packed.begin() + 2)},
      {"corrupt body", corrupt},
      {"bad header", badHeader},
      {"random bytes", RandomBytes(300, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset after the inputs are built, so their own megabyte allocations don't count. The buffer
    // doubles only once it is full, which ties its size to bytes really produced; the bound here
    // is 4 MiB.
    AllocationTracking::Reset();
    Bytes out;
    EXPECT_EQ(RunBlock(gzip.Get(), false, c.data, &out), E_FAIL);
    // Never more than a small multiple of what the real output could be.
    EXPECT_LE(AllocationTracking::Largest(), 4 * input.size());
  }
}

ComPtr<IGzipBound> BoundOf(IGzip* gzip) {
  ComPtr<IGzipBound> bound;
  // The two interfaces are separate base classes with their own addresses, so the pointer has to
  // come from QueryInterface and not from a cast.
  EXPECT_EQ(gzip->QueryInterface(uuid_of<IGzipBound>(), reinterpret_cast<void**>(bound.GetAddressOf())), S_OK);
  return bound;
}

TEST(GzipBound, IsASecondInterfaceOfTheSameObject) {
  auto gzip = NewGzip();
  auto bound = BoundOf(gzip.Get());
  ASSERT_TRUE(bound);
  // Both lead back to one identity and one reference count.
  ComPtr<IUnknown> fromGzip, fromBound;
  ASSERT_EQ(gzip->QueryInterface(uuid_of<IUnknown>(), reinterpret_cast<void**>(fromGzip.GetAddressOf())), S_OK);
  ASSERT_EQ(bound->QueryInterface(uuid_of<IUnknown>(), reinterpret_cast<void**>(fromBound.GetAddressOf())), S_OK);
  // COM identity: asking for IUnknown through either interface must give the same pointer, as
  // clients compare these to tell objects apart.
  EXPECT_EQ(fromGzip.Get(), fromBound.Get());
  ComPtr<IGzip> back;
  ASSERT_EQ(bound->QueryInterface(uuid_of<IGzip>(), reinterpret_cast<void**>(back.GetAddressOf())), S_OK);
  EXPECT_EQ(back.Get(), gzip.Get());
  // AddRef returns the new count. With one shared counter the second call gives exactly one more;
  // separate counters would not follow on. The two releases below restore the balance.
  const ULONG viaGzip = gzip->AddRef();
  EXPECT_EQ(bound->AddRef(), viaGzip + 1);
  bound->Release();
  gzip->Release();
}

TEST(GzipBound, RefusesOutputPastTheLimitInEitherMode) {
  const Bytes input = RandomBytes(5000, 11);
  auto gzip = NewGzip();
  auto bound = BoundOf(gzip.Get());
  Bytes packed, unpacked;
  ASSERT_EQ(RunBlock(gzip.Get(), true, input, &packed), S_OK);
  struct Case {
    bool compress;
    // Refers to input or packed above, which outlive the cases.
    const Bytes& in;
    UINT64 limit;
    HRESULT result;
  };
  // The limit is inclusive. With 5,000 the buffer is cut to exactly the output and the stream ends
  // in it; with 4,999 it fills up first and the block is refused. Compression is held to its
  // packed size in the same way.
  const Case cases[] = {
      {false, packed, 0, S_OK},             // the default: no bound
      {false, packed, input.size(), S_OK},  // exactly the output
      {false, packed, input.size() - 1, GZIP_E_OUTPUT_LIMIT},
      {false, packed, 1, GZIP_E_OUTPUT_LIMIT},
      {true, input, packed.size(), S_OK},
      {true, input, packed.size() - 1, GZIP_E_OUTPUT_LIMIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.compress ? "compress" : "decompress") << " limit " << c.limit);
    ASSERT_EQ(bound->SetOutputLimit(c.limit), S_OK);
    Bytes out;
    EXPECT_EQ(RunBlock(gzip.Get(), c.compress, c.in, &out), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(out, c.compress ? packed : input);
    }
  }
  // The bound outlives Init and Reset until it is set again.
  ASSERT_EQ(bound->SetOutputLimit(100), S_OK);
  // Reset only empties the result. RunBlock then calls Init, which sets the mode and resets again,
  // and neither touches the limit of 100.
  ASSERT_EQ(gzip->Reset(), S_OK);
  EXPECT_EQ(RunBlock(gzip.Get(), false, packed, &unpacked), GZIP_E_OUTPUT_LIMIT);
  // Zero lifts the bound, and the object works on after its refusals.
  ASSERT_EQ(bound->SetOutputLimit(0), S_OK);
  EXPECT_EQ(RunBlock(gzip.Get(), false, packed, &unpacked), S_OK);
}

TEST(GzipBound, ABombBlockIsRefusedWithinTheLimitsMemory) {
  // 1 GiB of zeros in about a megabyte.
  const Bytes bomb = ZlibBomb(1 << 20, 1024);
  // Decompression starts with twice the packed size, so a block under 2 MiB begins below the 4 MiB
  // limit. The buffer then has to grow and be cut off at the limit.
  ASSERT_LT(bomb.size(), 2u << 20);
  auto gzip = NewGzip();
  constexpr UINT64 kLimit = 4 << 20;
  // The temporary interface pointer releases its reference at the end of the statement. The limit
  // stays, because it belongs to the object that gzip still holds.
  ASSERT_EQ(BoundOf(gzip.Get())->SetOutputLimit(kLimit), S_OK);
  ASSERT_EQ(gzip->Init(0), S_OK);
  AllocationTracking::Reset();
  // Called directly instead of through RunBlock, so that only the work of Process falls between
  // the reset and the reading.
  EXPECT_EQ(gzip->Process(static_cast<UINT32>(bomb.size()), bomb.data()), GZIP_E_OUTPUT_LIMIT);
  EXPECT_LE(AllocationTracking::Largest(), kLimit);
  // The same block inflates whole when it fits: it is a real block.
  const Bytes small = ZlibBomb(1 << 20, 3);
  Bytes out;
  // Three chunks of 1 MiB fill this limit to the last byte.
  ASSERT_EQ(BoundOf(gzip.Get())->SetOutputLimit(3 << 20), S_OK);
  ASSERT_EQ(RunBlock(gzip.Get(), false, small, &out), S_OK);
  EXPECT_EQ(out, Bytes(3 << 20, 0));
}

TEST(Gzip, SlotErrors) {
  auto gzip = NewGzip();
  // A non-null marker, so that a slot left unwritten can be told from one set to null.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(gzip->QueryInterface(uuid_of<IUnknown>(), &out), S_OK);
  // The successful query added a reference, which has to be given back by hand since out is a raw
  // pointer.
  static_cast<IUnknown*>(out)->Release();
  const GUID other = MakeGuid("12345678-1234-1234-1234-123456789ABC");
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(gzip->QueryInterface(other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(gzip->QueryInterface(uuid_of<IGzip>(), nullptr), E_POINTER);

  ASSERT_EQ(gzip->Init(1), S_OK);
  const Bytes input = RandomBytes(100, 1);
  ASSERT_EQ(gzip->Process(100, input.data()), S_OK);
  INT32 size = 0;
  ASSERT_EQ(gzip->GetSize(&size), S_OK);
  // Random bytes pack to more than 100, so one less and one more than the size are both plausible
  // lengths that GetData must turn down.
  ASSERT_GT(size, 100);
  EXPECT_EQ(gzip->GetSize(nullptr), E_POINTER);
  Bytes buf(static_cast<std::size_t>(size));
  EXPECT_EQ(gzip->GetData(static_cast<UINT32>(size) - 1, buf.data()), E_INVALIDARG);
  EXPECT_EQ(gzip->GetData(static_cast<UINT32>(size) + 1, buf.data()), E_INVALIDARG);
  EXPECT_EQ(gzip->GetData(static_cast<UINT32>(size), nullptr), E_POINTER);
  // The refused calls leave the result in place, so the correct one still succeeds.
  EXPECT_EQ(gzip->GetData(static_cast<UINT32>(size), buf.data()), S_OK);

  EXPECT_EQ(gzip->Reset(), S_OK);
  EXPECT_EQ(gzip->GetSize(&size), S_OK);
  // After Reset the result is empty, though a block was compressed before.
  EXPECT_EQ(size, 0);
}

TEST(Gzip, FactoryCountsAndRefusesUnknownInterfaces) {
  IGzip* raw = nullptr;
  ASSERT_EQ(Factory()(uuid_of<IGzip>(), reinterpret_cast<void**>(&raw)), S_OK);
  // The factory leaves the caller exactly one reference: its own temporary one is gone by now, so
  // this call makes it 2. The last release reaches 0 and destroys the object.
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  EXPECT_EQ(raw->Release(), 0u);
  void* out = reinterpret_cast<void*>(1);
  // When the query fails, the factory's own release drops the count to 0 and frees the new object,
  // and the slot is set to null.
  EXPECT_EQ(Factory()(MakeGuid("00000000-1111-2222-3333-444444444444"), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Factory()(uuid_of<IGzip>(), nullptr), E_POINTER);
}

}  // namespace
