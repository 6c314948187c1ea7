/*
 * Checks the binary records of textures, vertex influences, animations and skeletons, both through
 * their setters and as serialized bytes. Most tests build an object with a factory from the
 * fixture's manager, change it or feed it a hand-made payload, then compare what comes back with
 * numbers worked out by hand. Payload and FromPayload are the two directions of that trip, and a
 * few texture tests go through a whole file instead. Allocation tracking from the support code
 * backs the tests on size limits and on running out of memory.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <cmath>
#include <limits>
#include "ContentTestSupport.h"
#include "ZlibBomb.h"

namespace {

using namespace ContentTest;
using namespace Content;

// Asks for the size first and then hands over a buffer of exactly that size, the order callers of
// Serialize follow. A wrong size would show up as a failed call or as stray zero bytes at the end.
Bytes Payload(IContent* object) {
  UINT64 size = 0;
  EXPECT_EQ(object->GetSerializedSize(&size), S_OK);
  Bytes bytes(size);
  EXPECT_EQ(object->Serialize(size, bytes.data()), S_OK);
  return bytes;
}

template <typename I>
ComPtr<I> FromPayload(IContentManager* manager, const Bytes& payload, HRESULT expected = S_OK) {
  ComPtr<IContentFactory> factory;
  EXPECT_EQ(manager->GetFactory(uuid_of<I>(), factory.GetAddressOf()), S_OK);
  ComPtr<I> object;
  EXPECT_EQ(factory->CreateFromData(payload.size(), payload.data(), uuid_of<I>(),
                                    reinterpret_cast<void**>(object.GetAddressOf())),
            expected);
  return object;
}

// compressBound gives the worst case, compress2 replaces size with the length really used, and the
// buffer is cut down to it. Level 0 stores the data as it is and level 9 packs it hardest.
Bytes Zlib(const Bytes& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

// A texture record: format 87, the given shape, and these compressed bytes.
Bytes TextureRecord(std::uint8_t bpp, std::uint32_t width, std::uint32_t height, const Bytes& compressed) {
  // The header takes 4 + 1 + 3 + 4 + 4 + 4 = 20 bytes before the compressed block. The three
  // reserved bytes are non-zero so that a writer which clears them would be noticed.
  return Writer()
      .U32(87)
      .U8(bpp)
      .U8(0xA)
      .U8(0xB)
      .U8(0xC)
      .U32(width)
      .U32(height)
      .U32(static_cast<std::uint32_t>(compressed.size()))
      .Append(compressed)
      .bytes;
}

// Skips the 20-byte header written by TextureRecord. The payload must be at least that long, or
// the iterator range would be invalid.
Bytes Compressed(const Bytes& payload) { return Bytes(payload.begin() + 20, payload.end()); }

class ContentRecords : public ContentFileTest {
 protected:
  // The base class goes first because its setup prepares the file part of the fixture. A fatal
  // failure here keeps the test body from running without zlib support.
  void SetUp() override {
    ContentFileTest::SetUp();
    ASSERT_TRUE(LoadCompressionLibrary());
  }
  // GoogleTest builds a new fixture for each test, so no root or object carries over. A test that
  // needs a root must call Load first.
  ScopedManager manager_;
};

TEST_F(ContentRecords, TextureSurvivesAFile) {
  ASSERT_EQ(manager_->Load(nullptr), S_OK);
  auto texture = NewContent<IContentTextureData>(manager_.Get());
  ASSERT_EQ(texture->SetBytesPerPixel(4), S_OK);
  // Both dimensions travel in one 64-bit value, one in each half. Shift binds tighter than or, so
  // this is 2 by 2 pixels, and at 4 bytes each that makes the 16 bytes written below.
  ASSERT_EQ(texture->SetSize(UINT64{2} | UINT64{2} << 32), S_OK);
  Bytes pixels(16);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(0xF0 - i);
  ASSERT_EQ(texture->WritePixels(16, pixels.data(), 0), S_OK);
  ASSERT_EQ(SetEntry(Root(manager_.Get()).Get(), "Picture", texture.Get()), S_OK);
  const Bytes file = SaveBytes(manager_.Get());

  // A second manager does the reading, so nothing can be answered from objects the first one still
  // holds.
  ScopedManager reader;
  ASSERT_EQ(LoadBytes(reader.Get(), file), S_OK);
  auto read = GetEntry<IContentTextureData>(Root(reader.Get()).Get(), "Picture");
  ASSERT_TRUE(read);
  void* out = nullptr;
  ASSERT_EQ(read->GetPixels(16, &out), S_OK);
  EXPECT_EQ(Bytes(static_cast<unsigned char*>(out), static_cast<unsigned char*>(out) + 16), pixels);
  // GetPixels wants the exact byte count of the texture: 15 is refused although 16 bytes are
  // there, and the output is cleared.
  EXPECT_EQ(read->GetPixels(15, &out), E_NOT_VALID_STATE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(read->GetPixels(16, nullptr), E_POINTER);
}

TEST_F(ContentRecords, TextureKeepsItsCompressedFormUntilThePixelsChange) {
  Bytes pixels(64);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i % 5);
  // Stored without compression: a recompression would look different.
  const Bytes stored = Zlib(pixels, 0);
  const Bytes record = TextureRecord(4, 4, 4, stored);
  auto texture = FromPayload<IContentTextureData>(manager_.Get(), record);
  ASSERT_TRUE(texture);
  EXPECT_EQ(Payload(texture.Get()), record);  // reserved bytes kept as read

  // The format is just a header field, so changing it must not cost a recompression. 28 fits in
  // the lowest byte, which comes first in the record.
  ASSERT_EQ(texture->SetFormat(28), S_OK);
  Bytes afterFormat = Payload(texture.Get());
  EXPECT_EQ(Compressed(afterFormat), stored);
  EXPECT_EQ(afterFormat[0], 28);

  struct Change {
    const char* what;
    std::function<HRESULT(IContentTextureData*)> apply;
    HRESULT expected;
  };
  // The first two changes set values the texture already has, and still drop the stored block.
  // Writing at pixel 15 starts at byte 60 and puts 0, 1, 2, 3 where the i % 5 pattern already has
  // them, so the pixels stay equal. The failing write would end at 60 + 8 = 68, past 64, and drops
  // the block as well.
  const Change changes[] = {
      {"SetSize", [](IContentTextureData* t) { return t->SetSize(UINT64{4} | UINT64{4} << 32); }, S_OK},
      {"SetBytesPerPixel", [](IContentTextureData* t) { return t->SetBytesPerPixel(4); }, S_OK},
      {"WritePixels", [&](IContentTextureData* t) { return t->WritePixels(4, pixels.data(), 15); }, S_OK},
      {"failed WritePixels", [&](IContentTextureData* t) { return t->WritePixels(8, pixels.data(), 15); },
       E_INVALIDARG},
  };
  for (const Change& change : changes) {
    auto fresh = FromPayload<IContentTextureData>(manager_.Get(), record);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(change.apply(fresh.Get()), change.expected) << change.what;
    // Serializing after the change compresses the pixels anew. The input repeats every five bytes,
    // so real compression cannot look like the uncompressed block it came from.
    const Bytes again = Compressed(Payload(fresh.Get()));
    EXPECT_NE(again, stored) << change.what;
    // The new compressed form holds the same pixels.
    uLongf size = 64;
    Bytes inflated(64);
    EXPECT_EQ(uncompress(inflated.data(), &size, again.data(), static_cast<uLong>(again.size())), Z_OK);
    EXPECT_EQ(inflated, pixels) << change.what;
  }
}

TEST_F(ContentRecords, TextureShorterThanItsHeaderGivesNoPixels) {
  // 4 x 4 pixels of 4 bytes claimed, 32 bytes compressed.
  auto texture = FromPayload<IContentTextureData>(manager_.Get(), TextureRecord(4, 4, 4, Zlib(Bytes(32, 7), 9)));
  // Too little data is accepted while loading and is noticed when pixels are requested.
  ASSERT_TRUE(texture);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(texture->GetPixels(64, &out), E_NOT_VALID_STATE);
  EXPECT_EQ(out, nullptr);
  Bytes buffer(64);
  // ReadPixels is bounded by the 32 bytes really present, not by the 64 the header promises: 64
  // from pixel 0 is refused, 32 succeeds.
  EXPECT_EQ(texture->ReadPixels(64, buffer.data(), 0), E_INVALIDARG);
  EXPECT_EQ(texture->ReadPixels(32, buffer.data(), 0), S_OK);
}

// A texture's block may inflate to no more than its header declares, so a
// bomb is refused without its bytes ever being allocated.
TEST_F(ContentRecords, TextureInflatesToNoMoreThanItsHeaderDeclares) {
  // 2.5 GiB of zeros behind a 2 x 2 header: a file of about 2.6 MB.
  const Bytes bomb = ZlibBomb(1 << 20, 2560);
  // Wraps the record in a root with one entry, so the limit is tested along the whole path of a
  // file load and not just in the factory. The header declares 2 x 2 x 4 = 16 bytes.
  const Bytes file =
      Writer().U32(1).Entry(uuid_of<IContentTextureData>(), "Picture", TextureRecord(4, 2, 2, bomb)).bytes;
  ASSERT_LT(file.size(), 3u << 20);
  {
    ScopedManager reader;
    // Reset after the reader exists, so the figure covers the load and not the setup of the
    // manager.
    ResetLargestAllocation();
    EXPECT_EQ(LoadBytes(reader.Get(), file), E_NOT_VALID_STATE);
    // The file's own compressed bytes are copied once; nothing is inflated.
    EXPECT_LE(LargestAllocation(), file.size() + 64 * 1024);
  }

  struct Case {
    const char* what;
    std::uint8_t bpp;
    std::uint32_t width, height;
    Bytes compressed;
    HRESULT expected;
  };
  // A 4 x 4 texture of 4 bytes declares 64, so 64 and 32 pass and 65 fails. A 2 x 2 one declares
  // 16, but the limit never drops below 32, so 32 passes and 33 fails. In the last case 0x10000 x
  // 0x10000 is 2^32, which would wrap to 0 in 32-bit arithmetic.
  const Case cases[] = {
      {"exactly the declared bytes", 4, 4, 4, Zlib(Bytes(64, 3), 9), S_OK},
      {"fewer than declared", 4, 4, 4, Zlib(Bytes(32, 3), 9), S_OK},
      {"one byte more than declared", 4, 4, 4, Zlib(Bytes(65, 3), 9), E_NOT_VALID_STATE},
      // Blocks compressed from under 32 bytes inflate to 32.
      {"a small texture widened to 32 bytes", 4, 2, 2, Zlib(Bytes(32, 3), 9), S_OK},
      {"more than 32 bytes behind a small header", 4, 2, 2, Zlib(Bytes(33, 3), 9), E_NOT_VALID_STATE},
      {"a declared size past 32 bits", 255, 0x10000, 0x10000, Zlib(Bytes(64, 3), 9), E_NOT_VALID_STATE},
  };
  for (const auto& c : cases) {
    ResetLargestAllocation();
    FromPayload<IContentTextureData>(manager_.Get(), TextureRecord(c.bpp, c.width, c.height, c.compressed), c.expected);
    // The bound holds for accepted and refused records alike, so the last case must not allocate
    // what its header claims.
    EXPECT_LE(LargestAllocation(), 64 * 1024u) << c.what;
  }
}

// The payload ends right after its 20-byte header while that header announces 50 compressed bytes.
// The fields had been read by then, and a failed read must not leave them half set.
TEST_F(ContentRecords, TextureShortCompressedBytesClearTheHeader) {
  ComPtr<IContentTextureData> texture = FromPayload<IContentTextureData>(
      manager_.Get(), Writer().U32(87).U8(4).U8(0).U16(0).U32(8).U32(8).U32(50).bytes, E_NOT_VALID_STATE);
  ASSERT_TRUE(texture);  // handed out for the caller to release
  UINT32 format = 1;
  UINT64 size = 1;
  texture->GetFormat(&format);
  texture->GetSize(&size);
  EXPECT_EQ(format, 0u);
  EXPECT_EQ(size, 0u);
}

TEST_F(ContentRecords, TexturePixelRangesStayInside) {
  auto texture = NewContent<IContentTextureData>(manager_.Get());
  ASSERT_EQ(texture->SetBytesPerPixel(4), S_OK);
  ASSERT_EQ(texture->SetSize(UINT64{4} | UINT64{2} << 32), S_OK);  // 32 bytes
  Bytes data(32, 0x11);
  struct Range {
    UINT32 byteCount;
    UINT32 firstPixel;
    HRESULT expected;
  };
  // With 32 bytes in 8 pixels, 4 bytes at pixel 7 end exactly at 32, and an empty range may start
  // at the end, pixel 8, but not beyond it. The last row guards against wrapping: 4 + 0xFFFFFFFF
  // is 3 in 32 bits and would look valid.
  const Range ranges[] = {
      {32, 0, S_OK},
      {4, 7, S_OK},
      {0, 8, S_OK},
      {5, 7, E_INVALIDARG},
      {0, 9, E_INVALIDARG},
      {33, 0, E_INVALIDARG},
      {1, 0xFFFFFFFFu, E_INVALIDARG},
      {0xFFFFFFFFu, 1, E_INVALIDARG},
  };
  for (const Range& r : ranges) {
    EXPECT_EQ(texture->WritePixels(r.byteCount, data.data(), r.firstPixel), r.expected)
        << r.byteCount << " at " << r.firstPixel;
    EXPECT_EQ(texture->ReadPixels(r.byteCount, data.data(), r.firstPixel), r.expected)
        << r.byteCount << " at " << r.firstPixel;
  }
  EXPECT_EQ(texture->WritePixels(4, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(texture->ReadPixels(4, nullptr, 0), E_INVALIDARG);

  // Sizes past what 32-bit byte counts can address are refused, nothing changed.
  EXPECT_EQ(texture->SetSize(UINT64{0x10000} | UINT64{0x10000} << 32), E_OUTOFMEMORY);
  // Eight pixels of 255 bytes need just 2040, so this passes. It also makes the next size, with
  // both halves at their maximum, overflow by even more.
  EXPECT_EQ(texture->SetBytesPerPixel(255), S_OK);
  EXPECT_EQ(texture->SetSize(~UINT64{0}), E_OUTOFMEMORY);
  UINT64 size = 0;
  texture->GetSize(&size);
  EXPECT_EQ(size, UINT64{4} | UINT64{2} << 32);
  void* pixels = nullptr;
  EXPECT_EQ(texture->GetPixels(255 * 8, &pixels), S_OK);

  // Growing keeps the old bytes and zeroes the new ones.
  ASSERT_EQ(texture->SetBytesPerPixel(1), S_OK);
  // At one byte per pixel the 4 x 2 texture is 8 bytes, all set here. Going to 4 x 4 makes it 16,
  // so the second half has to be the zeroed part.
  ASSERT_EQ(texture->WritePixels(8, Bytes(8, 0x99).data(), 0), S_OK);
  ASSERT_EQ(texture->SetSize(UINT64{4} | UINT64{4} << 32), S_OK);
  ASSERT_EQ(texture->GetPixels(16, &pixels), S_OK);
  const auto* bytes = static_cast<unsigned char*>(pixels);
  EXPECT_EQ(Bytes(bytes, bytes + 16), (Bytes{0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Mirrors one entry as the object stores it: two 32-bit values, bone first, 8 bytes with no
// padding. The tests cast raw entry pointers to it, so its layout must match the size GetEntrySize
// reports.
struct Influence {
  std::uint32_t bone;
  std::uint32_t weight;
};

// Maps an index to the separate getter of that plane and copies the entries, so the result stays
// valid when the object changes later. An index outside 0 to 4 leaves hr at E_FAIL and is reported
// as a test failure.
std::vector<Influence> Plane(IContentVertexBoneData* data, int k) {
  UINT32 count = 0;
  const void* entries = nullptr;
  HRESULT hr = E_FAIL;
  switch (k) {
    case 0:
      hr = data->GetPlane0(&count, &entries);
      break;
    case 1:
      hr = data->GetPlane1(&count, &entries);
      break;
    case 2:
      hr = data->GetPlane2(&count, &entries);
      break;
    case 3:
      hr = data->GetPlane3(&count, &entries);
      break;
    case 4:
      hr = data->GetPlane4(&count, &entries);
      break;
  }
  EXPECT_EQ(hr, S_OK);
  const auto* p = static_cast<const Influence*>(entries);
  return std::vector<Influence>(p, p + count);
}

bool operator==(const Influence& a, const Influence& b) { return a.bone == b.bone && a.weight == b.weight; }

TEST_F(ContentRecords, InfluencesFillTheirVertexSlotsInOrder) {
  auto bones = NewContent<IContentVertexBoneData>(manager_.Get());
  ASSERT_EQ(bones->SetInfluencesPerVertex(5), S_OK);
  const UINT32 weights[] = {100, 101, 102, 200};
  const UINT32 ids[] = {1, 2, 3, 9};
  // Influences 0, 1 and 3 belong to vertex 0 and take its slots 0, 1 and 2; influence 2 is the
  // first of vertex 1 and lands in entry 5. Slots nobody claims stay zero, giving 2 x 5 = 10
  // entries.
  const INT32 vertexOf[] = {0, 0, 1, 0};
  ASSERT_EQ(bones->SetInfluences(weights, ids, vertexOf, 4, 2), S_OK);
  UINT32 count = 0;
  const void* entries = nullptr;
  ASSERT_EQ(bones->GetEntries(&count, &entries), S_OK);
  ASSERT_EQ(count, 10u);
  const auto* e = static_cast<const Influence*>(entries);
  EXPECT_EQ(
      std::vector<Influence>(e, e + 10),
      (std::vector<Influence>{{1, 100}, {2, 101}, {9, 200}, {0, 0}, {0, 0}, {3, 102}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  // Plane k gathers slot k of each vertex, so plane 0 is made of entries 0 and 5.
  EXPECT_EQ(Plane(bones.Get(), 0), (std::vector<Influence>{{1, 100}, {3, 102}}));
  EXPECT_EQ(Plane(bones.Get(), 3), (std::vector<Influence>{{0, 0}, {0, 0}}));
  ASSERT_EQ(bones->GetAllPlanes(&count, &entries), S_OK);
  EXPECT_EQ(count, 10u);
  // Here the order is plane by plane: index = plane x 2 + vertex, so index 2 is {2, 101}.
  // GetEntries goes vertex by vertex and has {9, 200} at the same index.
  EXPECT_EQ(static_cast<const Influence*>(entries)[2], (Influence{2, 101}));  // plane 1, vertex 0

  // Refusals leave the entries as they were.
  struct Refusal {
    const char* what;
    std::vector<INT32> vertexOf;
    UINT32 vertexCount;
    HRESULT expected;
  };
  const Refusal refusals[] = {
      {"six influences for one vertex", {0, 0, 0, 0, 0, 0}, 1, E_BOUNDS},
      {"vertex index past the count", {0, 2}, 2, E_BOUNDS},
      {"negative vertex index", {-1}, 2, E_BOUNDS},
  };
  // Zeros serve as both weights and ids, and six of them cover the longest case. If a refused call
  // had begun to write, entry 2 would no longer be {9, 200}.
  const UINT32 many[6] = {};
  for (const Refusal& r : refusals) {
    EXPECT_EQ(bones->SetInfluences(many, many, r.vertexOf.data(), static_cast<INT32>(r.vertexOf.size()), r.vertexCount),
              r.expected)
        << r.what;
    ASSERT_EQ(bones->GetEntries(&count, &entries), S_OK);
    EXPECT_EQ(count, 10u) << r.what;
    EXPECT_EQ(static_cast<const Influence*>(entries)[2], (Influence{9, 200})) << r.what;
  }
  EXPECT_EQ(bones->SetInfluences(nullptr, ids, vertexOf, 1, 2), E_INVALIDARG);
  EXPECT_EQ(bones->SetInfluences(weights, ids, vertexOf, -1, 2), E_INVALIDARG);
  EXPECT_EQ(bones->SetInfluencesPerVertex(0), E_INVALIDARG);
  EXPECT_EQ(bones->GetEntryCount(nullptr), E_POINTER);
  EXPECT_EQ(bones->GetEntrySize(nullptr), E_POINTER);
  EXPECT_EQ(bones->GetEntries(&count, nullptr), E_POINTER);
  EXPECT_EQ(bones->GetPlane2(nullptr, &entries), E_POINTER);
  ASSERT_EQ(bones->GetEntrySize(&count), S_OK);
  EXPECT_EQ(count, 8u);
}

TEST_F(ContentRecords, PlanesAfterReading) {
  // Seven influences per vertex, two vertices: the sixth and seventh reach no plane.
  Writer w;
  // An 8-byte header: the total entry count 14, then 7 influences per vertex, then two reserved
  // bytes at offsets 6 and 7, set so that their clearing on output can be seen.
  w.U32(14).U16(7).U16(0xFFFF);
  for (std::uint32_t i = 0; i < 14; ++i) w.U32(i).U32(1000 + i);
  auto bones = FromPayload<IContentVertexBoneData>(manager_.Get(), w.bytes);
  ASSERT_TRUE(bones);
  for (int k = 0; k < 5; ++k) {
    const auto k32 = static_cast<std::uint32_t>(k);
    // Vertex 0 starts at entry 0 and vertex 1 at entry 7, so plane 4, for example, holds entries 4
    // and 11.
    EXPECT_EQ(Plane(bones.Get(), k), (std::vector<Influence>{{k32, 1000 + k32}, {7 + k32, 1007 + k32}})) << k;
  }
  UINT32 count = 0;
  const void* entries = nullptr;
  ASSERT_EQ(bones->GetAllPlanes(&count, &entries), S_OK);
  // Five planes of two vertices make 10, although 14 entries are stored. The entries without a
  // plane are still written back, as the payload comparison shows.
  EXPECT_EQ(count, 10u);
  // Written back with the reserved bytes zero.
  Bytes expected = w.bytes;
  expected[6] = expected[7] = 0;
  EXPECT_EQ(Payload(bones.Get()), expected);

  // One influence per vertex: plane 1 is empty.
  ASSERT_EQ(bones->Clear(), S_OK);
  UINT16 perVertex = 0;
  bones->GetInfluencesPerVertex(&perVertex);
  EXPECT_EQ(perVertex, 1);
  const UINT32 one[] = {5};
  const INT32 vertex0[] = {0};
  // One influence spread over three vertices: plane 0 has an entry for each vertex, two of them
  // zero, and with one slot per vertex there is nothing for plane 1.
  ASSERT_EQ(bones->SetInfluences(one, one, vertex0, 1, 3), S_OK);
  EXPECT_EQ(Plane(bones.Get(), 0).size(), 3u);
  EXPECT_TRUE(Plane(bones.Get(), 1).empty());
}

// Fills the matrix row by row, so element i sits at row i / 4, column i % 4. Element 4 is
// therefore row 1, column 0, which is how the tests tell a transposed matrix from a plain one.
Float4x4 Numbered(float base) {
  Float4x4 m{};
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = base + static_cast<float>(i);
  return m;
}

TEST_F(ContentRecords, SampleTakesTheFrameOfTheTime) {
  auto animation = NewContent<IContentAnimationData>(manager_.Get());
  ASSERT_EQ(animation->SetFrameCount(4), S_OK);
  ASSERT_EQ(animation->SetFrameDuration(0.25f), S_OK);
  // Frame f of track t holds t x 1000 + f x 100 + element index.
  const std::vector<Float4x4> zero(4);
  for (UINT32 t = 0; t < 2; ++t) {
    // AppendTrack reads as many matrices as the current frame count, so the count is set
    // beforehand and the source holds four. SetMatrix then overwrites them one at a time.
    ASSERT_EQ(animation->AppendTrack(zero.data()), S_OK);
    for (UINT32 f = 0; f < 4; ++f) {
      const Float4x4 m = Numbered(static_cast<float>(t * 1000 + f * 100));
      ASSERT_EQ(animation->SetMatrix(t, f, &m), S_OK);
    }
  }
  // The duration counts one frame more than there are: (4 + 1) x 0.25 = 1.25. Sampling divides by
  // this value, so each of the 4 frames covers 1.25 / 4 = 0.3125 seconds.
  EXPECT_FLOAT_EQ(animation->GetDuration(), 1.25f);

  struct Case {
    float time;
    int frame;  // -1: refused
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The frame is time / 1.25 x 4 with the fraction cut off, after whole durations are taken away:
  // 0.6 gives 1.92, frame 1, and 3.1 wraps to 0.6. Cutting goes toward zero, so -0.1 gives -0.32
  // and frame 0, while -0.5 gives -1.6 and is refused.
  const Case cases[] = {
      {0.0f, 0},    {0.3124f, 0},
      {0.3125f, 1}, {0.6f, 1},
      {0.625f, 2},  {0.9375f, 3},
      {1.2f, 3},    {1.25f, 0},
      {1.3f, 0},    {2.5f + 0.6f, 1},
      {-0.1f, 0},   {-0.5f, -1},
      {nan, -1},    {std::numeric_limits<float>::infinity(), -1},
  };
  const Float4x4* buffer = nullptr;
  for (const Case& c : cases) {
    UINT32 tracks = 0;
    const Float4x4* out = nullptr;
    const HRESULT hr = animation->Sample(&tracks, &out, &c.time);
    if (c.frame < 0) {
      EXPECT_EQ(hr, E_BOUNDS) << c.time;
      continue;
    }
    ASSERT_EQ(hr, S_OK) << c.time;
    ASSERT_EQ(tracks, 2u);
    // Transposed: row 0 column 1 holds element 4 of the stored matrix.
    EXPECT_EQ(out[0].m[0][1], static_cast<float>(c.frame * 100 + 4)) << c.time;
    EXPECT_EQ(out[1].m[3][0], static_cast<float>(1000 + c.frame * 100 + 3)) << c.time;
    if (buffer) {
      // The returned pointer belongs to the animation and is filled again by the next call, so a
      // caller who wants to keep the matrices must copy them first.
      EXPECT_EQ(out, buffer) << "the sample buffer is reused";
    }
    buffer = out;
  }
  UINT32 tracks = 0;
  const Float4x4* out = nullptr;
  const float time = 0.5f;  // 0.5 / 1.25 x 4 = 1.6: frame 1
  EXPECT_EQ(animation->Sample2(&tracks, &out, &time), S_OK);
  EXPECT_EQ(out[1].m[0][0], 1100.0f);
  EXPECT_EQ(animation->Sample(&tracks, &out, nullptr), E_POINTER);

  const Float4x4 m{};
  // Both indices are one past the end, frame 4 of 4 and track 2 of 2.
  EXPECT_EQ(animation->SetMatrix(0, 4, &m), E_BOUNDS);
  EXPECT_EQ(animation->SetMatrix(2, 0, &m), E_BOUNDS);
  EXPECT_EQ(animation->SetMatrix(0, 0, nullptr), E_INVALIDARG);
}

TEST_F(ContentRecords, SampleWithoutFramesOrDurationIsRefused) {
  auto animation = NewContent<IContentAnimationData>(manager_.Get());
  UINT32 tracks = 9;
  const Float4x4* out = nullptr;
  const float time = 0.5f;
  // No tracks: nothing to sample, nothing out of range.
  EXPECT_EQ(animation->Sample(&tracks, &out, &time), S_OK);
  EXPECT_EQ(tracks, 0u);
  // With a frame count of zero there is nothing to read from the source, so null is accepted here.
  ASSERT_EQ(animation->AppendTrack(nullptr), S_OK);  // a track of no frames
  // A real duration is set first, so the refusal that follows can come from nothing but the
  // missing frames. Afterwards the roles are swapped: two frames and a duration of zero.
  ASSERT_EQ(animation->SetFrameDuration(1.0f), S_OK);
  EXPECT_EQ(animation->Sample(&tracks, &out, &time), E_BOUNDS);
  ASSERT_EQ(animation->SetFrameCount(2), S_OK);
  ASSERT_EQ(animation->SetFrameDuration(0.0f), S_OK);
  EXPECT_EQ(animation->Sample(&tracks, &out, &time), E_BOUNDS);
}

TEST_F(ContentRecords, TracksFollowTheFrameCount) {
  auto animation = NewContent<IContentAnimationData>(manager_.Get());
  ASSERT_EQ(animation->SetFrameCount(2), S_OK);
  const Float4x4 a[2] = {Numbered(0), Numbered(100)};
  const Float4x4 b[2] = {Numbered(1000), Numbered(1100)};
  // One pointer per track, each leading to as many matrices as there are frames.
  const Float4x4* two[2] = {a, b};
  ASSERT_EQ(animation->AppendTracks(2, two), S_OK);
  ASSERT_EQ(animation->SetFrameCount(3), S_OK);  // the new frame is zero
  UINT32 count = 0;
  animation->GetTrackCount(&count);
  EXPECT_EQ(count, 2u);
  // The payload is a 12-byte header followed by the tracks one after another, each with its frames
  // of 64 bytes in a row.
  const Bytes payload = Payload(animation.Get());
  ASSERT_EQ(payload.size(), 12u + 2 * 3 * 64);
  float element = 1.0f;
  // Offset 12 + 2 x 64 is track 0, frame 2, the one just added. The next offset, 12 + 3 x 64 + 64,
  // is track 1, frame 1, which must still hold 1100 although its track now begins one frame later.
  std::memcpy(&element, payload.data() + 12 + 2 * 64, 4);
  EXPECT_EQ(element, 0.0f);
  std::memcpy(&element, payload.data() + 12 + 3 * 64 + 64, 4);
  EXPECT_EQ(element, 1100.0f);

  ASSERT_EQ(animation->SetFrameCount(2), S_OK);
  const Float4x4* one[1] = {b};
  // Replaces the tracks instead of adding to them, so the count drops from 2 to 1. With two frames
  // the duration becomes (2 + 1) x 0.1 = 0.3.
  ASSERT_EQ(animation->SetTracks(1, 0.1f, one), S_OK);
  animation->GetTrackCount(&count);
  EXPECT_EQ(count, 1u);
  EXPECT_FLOAT_EQ(animation->GetDuration(), 0.3f);
  // The valid pointer comes first on purpose: the count staying at 1 shows that neither call kept
  // that track before finding the null.
  const Float4x4* withNull[2] = {a, nullptr};
  EXPECT_EQ(animation->AppendTracks(2, withNull), E_INVALIDARG);
  EXPECT_EQ(animation->SetTracks(2, 0.1f, withNull), E_INVALIDARG);
  animation->GetTrackCount(&count);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(animation->GetMatrixSize(&count), S_OK);
  EXPECT_EQ(count, 64u);

  auto copy = FromPayload<IContentAnimationData>(manager_.Get(), Payload(animation.Get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(Payload(copy.Get()), Payload(animation.Get()));
  // One track of two frames needs 12 + 128 = 140 bytes. The buffer has 139, and Serialize must
  // refuse it instead of writing a shortened record.
  Bytes small(12 + 2 * 64 - 1);
  EXPECT_EQ(animation->Serialize(small.size(), small.data()), E_NOT_VALID_STATE);
  EXPECT_EQ(animation->Clear(), S_OK);
  animation->GetTrackCount(&count);
  EXPECT_EQ(count, 0u);
}

// Allocation failures come back as E_OUTOFMEMORY and leave the object whole.
TEST_F(ContentRecords, AllocationFailureIsAnHResult) {
  if (!AllocationsTracked()) GTEST_SKIP() << "operator new cannot be replaced in this build";
  auto animation = NewContent<IContentAnimationData>(manager_.Get());
  ASSERT_EQ(animation->SetFrameCount(1), S_OK);
  const Float4x4 frame = Numbered(0);
  ASSERT_EQ(animation->AppendTrack(&frame), S_OK);
  ASSERT_EQ(animation->AppendTrack(&frame), S_OK);
  auto set = NewContent<IContentNamedSet>(manager_.Get());
  auto skeleton = NewContent<IContentSkeletonData>(manager_.Get());
  // This name and the matrices are built before the limit applies, so the failures come from the
  // calls under test. The name needs about 1000 bytes, and 100 matrices need 6400, both beyond
  // 512.
  const std::string longName(1000, 'n');
  const std::vector<Float4x4> many(100);
  {
    // Lives in its own block so that the limit ends before the checks below, which allocate
    // buffers themselves.
    const AllocationLimit limit(512);
    EXPECT_EQ(animation->SetFrameCount(100), E_OUTOFMEMORY);
    EXPECT_EQ(SetEntry(set.Get(), longName, skeleton.Get()), E_OUTOFMEMORY);
    EXPECT_EQ(skeleton->SetBones(100, 0, many.data()), E_OUTOFMEMORY);
  }
  // Both tracks still hold the one frame they had.
  EXPECT_EQ(Payload(animation.Get()).size(), 12u + 2 * 64);
  UINT32 count = 9;
  set->GetCount(&count);
  EXPECT_EQ(count, 0u);
}

TEST_F(ContentRecords, SkeletonHoldsItsBones) {
  auto skeleton = NewContent<IContentSkeletonData>(manager_.Get());
  const Float4x4 bones[3] = {Numbered(0), Numbered(10), Numbered(20)};
  ASSERT_EQ(skeleton->SetBones(3, 0, bones), S_OK);
  ASSERT_EQ(skeleton->AppendBone(0xDEAD, &bones[0]), S_OK);
  UINT32 count = 0;
  const Float4x4* data = nullptr;
  ASSERT_EQ(skeleton->GetBones(&count, &data), S_OK);
  ASSERT_EQ(count, 4u);
  // The third bone was numbered from 20, and row 1, column 1 is element 5, hence 25.
  EXPECT_EQ(data[2].m[1][1], 25.0f);
  EXPECT_EQ(skeleton->AppendBone(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(skeleton->SetBones(1, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(skeleton->GetBones(nullptr, &data), E_POINTER);
  const Bytes payload = Payload(skeleton.Get());
  // A 4-byte count and four matrices of 64 bytes make 260, which leaves no room for the 0xDEAD
  // passed to AppendBone.
  EXPECT_EQ(payload.size(), 4u + 4 * 64);
  auto copy = FromPayload<IContentSkeletonData>(manager_.Get(), payload);
  ASSERT_TRUE(copy);
  EXPECT_EQ(Payload(copy.Get()), payload);
  Bytes small(payload.size() - 1);
  EXPECT_EQ(skeleton->Serialize(small.size(), small.data()), E_NOT_VALID_STATE);
  // Clearing leaves a usable object: GetBones still succeeds afterwards and reports zero bones.
  EXPECT_EQ(skeleton->Clear(), S_OK);
  ASSERT_EQ(skeleton->GetBones(&count, &data), S_OK);
  EXPECT_EQ(count, 0u);
}

}  // namespace
