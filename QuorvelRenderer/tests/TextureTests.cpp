// Textures through LoadTexture: the weak asset cache, mip chains by size and
// query, pixels in and out, and failed loads.
#include <cmath>
#include "RendererTestSupport.h"
#include "SceneTestSupport.h"
#include "textures/Textures.h"

namespace renderertest {
namespace {

using Bytes = std::vector<BYTE>;

// Starts a fresh render system before each test and gives the tests short ways to load a texture
// by URI and read it back.
class TextureTest : public RendererTest {
 protected:
  // A fatal assertion in SetUp keeps googletest from running the test body, which is why the tests
  // use `system` without checking it for null.
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
  }

  // Returns the result of whichever step failed first. If CreateAsset fails, `out` is left as it
  // was; otherwise ReleaseAndGetAddressOf drops the old texture before the load, so a loop can
  // pass the same pointer again without leaking.
  HRESULT Load(const std::string& uri, ComPtr<Rendering::ITexture2D>* out) {
    ComPtr<Rendering::IAsset> asset;
    const HRESULT made = system->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf());
    if (FAILED(made)) return made;
    return system->LoadTexture(asset.Get(), out->ReleaseAndGetAddressOf());
  }

  // The expectation is not fatal and a failed load returns null, so callers assert on the pointer
  // before using it. Success codes other than S_OK count as failures here.
  ComPtr<Rendering::ITexture2D> Loaded(const std::string& uri) {
    ComPtr<Rendering::ITexture2D> texture;
    EXPECT_EQ(Load(uri, &texture), S_OK) << uri;
    return texture;
  }

  // If the texture does not give out its ID3D11Texture2D, the zeroed description is returned, so
  // the caller's comparisons fail instead of a null pointer being followed.
  static D3D11_TEXTURE2D_DESC Desc(Rendering::ITexture2D* texture) {
    ComPtr<ID3D11Texture2D> d3d;
    EXPECT_EQ(texture->GetInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(d3d.GetAddressOf())), S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    if (d3d) d3d->GetDesc(&desc);
    return desc;
  }

  // Sizes the buffer to fit the rectangle exactly at four bytes a pixel with no row padding: {0,
  // 4, 9, 5} gives 9 * 1 * 4 = 36 bytes. The edges are subtracted before widening, so right and
  // bottom must not be smaller than left and top.
  static Bytes Read(Rendering::ITexture2D* texture, Rendering::PixelRect rect, HRESULT expected = S_OK) {
    Bytes out(std::size_t{rect.right - rect.left} * (rect.bottom - rect.top) * 4);
    EXPECT_EQ(texture->ReadPixels(&rect, static_cast<UINT32>(out.size()), out.data(), 0), expected);
    return out;
  }

  RenderSystem* system = nullptr;
};

// The fixtures' pixel (x, y), as B, G, R, A.
Bytes GridPixel(UINT x, UINT y) { return {static_cast<BYTE>(x + y), static_cast<BYTE>(y), static_cast<BYTE>(x), 255}; }

TEST_F(TextureTest, OneObjectPerUriAndNoMipmapIsAKeyOfItsOwn) {
  const auto first = Loaded("assets:/Textures/square256.png");
  const auto again = Loaded("assets:/Textures/square256.png");
  const auto plain = Loaded("assets:/Textures/square256.png?nomipmap");
  ASSERT_TRUE(first && again && plain);
  EXPECT_EQ(first.Get(), again.Get());
  EXPECT_NE(first.Get(), plain.Get());
  // A 256-pixel side halves eight times to reach 1, which makes nine levels counting the first.
  EXPECT_EQ(Desc(first.Get()).MipLevels, 9u);
  EXPECT_EQ(Desc(plain.Get()).MipLevels, 1u);
  // Only the exact query turns mips off.
  for (const char* uri : {"assets:/Textures/square256.png?NoMipMap", "assets:/Textures/square256.png?nomipmap&x=1"}) {
    const auto texture = Loaded(uri);
    ASSERT_TRUE(texture) << uri;
    EXPECT_EQ(Desc(texture.Get()).MipLevels, 9u) << uri;
  }
  // The entries are the bare URI, ?nomipmap and the two near misses, since the whole URI with its
  // query is the key. The loop's textures have no user left here, but they still count because no
  // frame has purged the cache.
  EXPECT_EQ(system->AssetCache().Size(), 4u);
}

TEST_F(TextureTest, FullChainOnlyForSquarePowersOfTwo) {
  struct Case {
    const char* file;
    UINT width, height, levels;
  };
  const Case cases[] = {{"square256.png", 256, 256, 9},
                        {"wide256x128.png", 256, 128, 1},
                        {"square300.png", 300, 300, 1},
                        {"dot.png", 1, 1, 1}};
  for (const auto& c : cases) {
    const auto texture = Loaded(std::string("assets:/Textures/") + c.file);
    ASSERT_TRUE(texture) << c.file;
    UINT64 size = 0;
    ASSERT_EQ(texture->GetSize(reinterpret_cast<Rendering::PixelSize*>(&size)), S_OK);
    // PixelSize is read as one 64-bit number, width in the low half and height in the high half,
    // so 256 x 128 must equal (128 << 32) | 256. Swapped sides would show up in that case.
    EXPECT_EQ(size, (UINT64{c.height} << 32) | c.width) << c.file;
    const D3D11_TEXTURE2D_DESC desc = Desc(texture.Get());
    EXPECT_EQ(desc.MipLevels, c.levels) << c.file;
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    // The 1 x 1 picture is a full chain of one level.
    const bool chain = c.levels != 1 || c.width == 1;
    // Direct3D 11 generates mips only for a texture that is also a render target, so both flags
    // must go together. For wide256x128.png, one level and a width of 256 make `chain` false, and
    // neither flag may be set.
    EXPECT_EQ((desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) != 0, chain) << c.file;
    EXPECT_EQ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) != 0, chain) << c.file;
  }
}

TEST_F(TextureTest, UnusedTexturesComeBackUntilTheFramePurgesThem) {
  auto texture = Loaded("assets:/Textures/dot.png");
  ASSERT_TRUE(texture);
  Rendering::ITexture2D* const first = texture.Get();
  // Keeps the memory, so a new texture cannot take the old address.
  ComPtr<Rendering::IWeakReference> weak;
  // As() adds a strong reference. A weak one is taken through it before it is dropped, so
  // `texture` remains the only strong user while the memory is pinned.
  ASSERT_EQ(texture.As(&weak), S_OK);
  weak->AddWeakRef();
  weak = nullptr;
  // Gets the facet's address without touching any count, because a strong reference here would
  // keep the texture alive and spoil the IsAlive check below.
  auto* const facet = dynamic_cast<Rendering::IWeakReference*>(static_cast<Texture2D*>(first));
  texture = nullptr;
  EXPECT_FALSE(facet->IsAlive());
  // The temporary returned by Loaded lets go at the end of this statement, so the texture is
  // unused again when the next frame runs.
  EXPECT_EQ(Loaded("assets:/Textures/dot.png").Get(), first);

  ASSERT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(system->AssetCache().Size(), 0u);
  const auto fresh = Loaded("assets:/Textures/dot.png");
  EXPECT_NE(fresh.Get(), first);
  // The weak reference may go only after the address comparison above, which relies on the old
  // memory still being occupied. After this call neither `facet` nor `first` may be followed.
  facet->ReleaseWeakRef();

  // Cleared while in use: the user keeps it, the next request loads anew.
  system->ClearCache();
  // `fresh` is still held, so its address cannot be reused and a different pointer proves a second
  // load.
  EXPECT_NE(Loaded("assets:/Textures/dot.png").Get(), fresh.Get());
  UINT64 size = 0;
  EXPECT_EQ(fresh->GetSize(reinterpret_cast<Rendering::PixelSize*>(&size)), S_OK);
  EXPECT_EQ(size, (UINT64{1} << 32) | 1);
}

TEST_F(TextureTest, AnySchemeLoadsFromBelowAssetsAndNeverLeavesIt) {
  const auto viaFile = Loaded("file:///Textures/dot.png");
  ASSERT_TRUE(viaFile);
  EXPECT_EQ(Desc(viaFile.Get()).Width, 1u);
  ComPtr<Rendering::ITexture2D> texture;
  const int before = Reports();
  // Dot segments the URI keeps ('\\' is no separator in a URI) are refused.
  for (const char* uri : {"assets:/Textures\\..\\..\\dot.png", "file:///%2E%2E%5C%2E%2E%5Cdot.png"}) {
    // The second URI percent-encodes its dots and backslashes: %2E is a dot and %5C a backslash,
    // so it decodes to ..\..\dot.png. Both spellings must be refused with the same result.
    EXPECT_EQ(Load(uri, &texture), E_INVALIDARG) << uri;
    EXPECT_EQ(texture, nullptr);
  }
  // The count covers both refused URIs together.
  EXPECT_EQ(Reports() - before, 6);
}

TEST_F(TextureTest, FailedLoadsAreReportedFourTimesAndLeaveNoEntry) {
  struct Case {
    const char* uri;
    HRESULT result;  // S_OK: any failure
  };
  // S_OK can stand for "any failure" because the loop requires FAILED(hr) first and compares the
  // exact code only when another value is given.
  const Case cases[] = {{"assets:/Textures/missing.png", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                        {"assets:/Textures/notanimage.png", WINCODEC_ERR_COMPONENTNOTFOUND},
                        {"assets:/Textures/truncated.png", S_OK}};
  for (const auto& c : cases) {
    ComPtr<Rendering::ITexture2D> texture;
    // Taken anew for each case, so the four reports belong to one load and an earlier case cannot
    // make up for a later one.
    const int before = Reports();
    const HRESULT hr = Load(c.uri, &texture);
    EXPECT_TRUE(FAILED(hr)) << c.uri;
    if (c.result != S_OK) {
      EXPECT_EQ(hr, c.result) << c.uri;
    }
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(Reports() - before, 4) << c.uri;
    EXPECT_EQ(system->AssetCache().Size(), 0u) << c.uri;
  }
  // The decoding thread goes on serving.
  EXPECT_TRUE(Loaded("assets:/Textures/dot.png"));
}

TEST_F(TextureTest, ArgumentsAndModelsAskedAsTextures) {
  ComPtr<Rendering::IAsset> asset;
  // 16 is the length of the URI without its terminator, as Load passes uri.size().
  ASSERT_EQ(system->CreateAsset(16, "special:UnitCube", asset.GetAddressOf()), S_OK);
  EXPECT_EQ(system->LoadTexture(asset.Get(), nullptr), E_POINTER);
  ComPtr<Rendering::ITexture2D> texture;
  EXPECT_EQ(system->LoadTexture(nullptr, texture.GetAddressOf()), E_INVALIDARG);
  ComPtr<Rendering::IModel> model;
  // The model is loaded first and kept in `model`, so the texture request below meets a URI that
  // already has an object of another kind. It must fail without handing anything out.
  ASSERT_EQ(system->LoadModel(asset.Get(), model.GetAddressOf()), S_OK);
  EXPECT_EQ(system->LoadTexture(asset.Get(), texture.GetAddressOf()), E_NOINTERFACE);
  EXPECT_EQ(texture, nullptr);

  const auto loaded = Loaded("assets:/Textures/dot.png");
  ASSERT_TRUE(loaded);
  // dot.png suits this list because it has a single level: Direct3D 11 exposes IDXGISurface only
  // on textures with one subresource.
  for (const IID& iid : {uuid_of<ID3D11Texture2D>(), uuid_of<ID3D11ShaderResourceView>(), uuid_of<IDXGISurface>()}) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(loaded->GetInterface(iid, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    EXPECT_NE(object, nullptr);
  }
  ComPtr<IUnknown> other;
  EXPECT_EQ(loaded->GetInterface(uuid_of<ID3D11Buffer>(), reinterpret_cast<void**>(other.GetAddressOf())),
            E_NOINTERFACE);
  EXPECT_EQ(loaded->GetInterface(uuid_of<ID3D11Texture2D>(), nullptr), E_POINTER);
  EXPECT_EQ(loaded->QueryInterface(uuid_of<Rendering::IRenderObject>(), reinterpret_cast<void**>(other.GetAddressOf())),
            E_NOINTERFACE);
  ComPtr<Rendering::IRenderSystem> owner;
  EXPECT_EQ(loaded->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));
}

TEST_F(TextureTest, DecodedPixelsOfPngAndJpeg) {
  struct Case {
    const char* file;
    UINT width, height;
    Bytes bgra;  // empty: the JPEG quadrants
  };
  // Expected bytes are B, G, R, A with straight alpha: the third pixel of rgba8.png keeps blue at
  // 255 although its alpha is 0. The 16-bit grey must come back as one 8-bit value repeated in
  // three channels, with alpha 255.
  const Case cases[] = {
      {"rgba8.png", 3, 2, {0,  0,  255, 255, 0,  255, 0,   128, 255, 0,   0,   0,
                           30, 20, 10,  40,  50, 100, 200, 255, 255, 255, 255, 1}},
      {"palette2_trns.png", 3, 2, {0, 0,   255, 0,   0,   255, 0, 128, 255, 0,   0, 255,
                                   0, 255, 255, 255, 255, 0,   0, 255, 0,   255, 0, 128}},
      {"grey16.png", 2, 1, {19, 19, 19, 255, 255, 255, 255, 255}},
      {"quadrants.jpg", 16, 16, {}},
      {"quadrants_progressive.jpg", 16, 16, {}},
  };
  for (const auto& c : cases) {
    const auto texture = Loaded(std::string("assets:/Textures/") + c.file);
    ASSERT_TRUE(texture) << c.file;
    const Bytes pixels = Read(texture.Get(), {0, 0, c.width, c.height});
    if (!c.bgra.empty()) {
      EXPECT_EQ(pixels, c.bgra) << c.file;
      continue;
    }
    // Red, green, blue and white quadrants, within JPEG's error.
    const Bytes corners[4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    // The quadrants are 8 pixels wide, so 2 and 13 lie well inside them, away from the edges where
    // JPEG blurs neighbouring colours together.
    const UINT at[4][2] = {{2, 2}, {13, 2}, {2, 13}, {13, 13}};
    for (int q = 0; q < 4; ++q) {
      // Rows are packed, 16 pixels each: (13, 2) starts at byte (2 * 16 + 13) * 4 = 180. The 16 is
      // the width of both JPEG cases and must change with them.
      const BYTE* got = &pixels[(at[q][1] * 16 + at[q][0]) * 4];
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], corners[q][i], 4) << c.file << " quadrant " << q;
    }
  }
  // Interlaced like its plain gradient: pixel (x, y) has alpha x * y * 3.
  const auto interlaced = Loaded("assets:/Textures/rgba8_interlaced.png");
  ASSERT_TRUE(interlaced);
  // Reads row 4 alone, since bottom is exclusive. Its largest alpha is 8 * 4 * 3 = 96, so the
  // products fit a byte without wrapping.
  const Bytes row = Read(interlaced.Get(), {0, 4, 9, 5});
  for (UINT x = 0; x < 9; ++x) EXPECT_EQ(row[x * 4 + 3], x * 4 * 3) << x;
}

TEST_F(TextureTest, PixelsRoundTripThroughTheCallersRectangle) {
  const auto texture = Loaded("assets:/Textures/grid4.png");
  ASSERT_TRUE(texture);
  // A 2 x 2 rectangle row after row; the buffer's bytes past the count stay.
  const Rendering::PixelRect rect{1, 2, 3, 4};
  // The rectangle needs 2 * 2 * 4 = 16 bytes; the four extra ones are a guard that shows a write
  // past the count.
  Bytes read(16 + 4, 0xCD);
  ASSERT_EQ(texture->ReadPixels(&rect, 16, read.data(), 0), S_OK);
  Bytes expected;
  for (UINT y = 2; y < 4; ++y)
    for (UINT x = 1; x < 3; ++x) {
      const Bytes p = GridPixel(x, y);
      expected.insert(expected.end(), p.begin(), p.end());
    }
  expected.insert(expected.end(), 4, 0xCD);
  EXPECT_EQ(read, expected);

  const Bytes written = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(texture->WritePixels(&rect, 16, written.data(), 0), S_OK);
  const Bytes whole = Read(texture.Get(), {0, 0, 4, 4});
  for (UINT y = 0; y < 4; ++y) {
    for (UINT x = 0; x < 4; ++x) {
      const Bytes got(whole.begin() + (y * 4 + x) * 4, whole.begin() + (y * 4 + x) * 4 + 4);
      const bool inside = x >= 1 && x < 3 && y >= 2;
      // Maps a texture pixel back to the packed source: (2, 3) is row 1, column 1 of the
      // rectangle, so it takes the four bytes from ((3 - 2) * 2 + 1) * 4 = 12. Pixels outside must
      // still hold the fixture's gradient.
      const Bytes want = inside ? Bytes(written.begin() + ((y - 2) * 2 + (x - 1)) * 4,
                                        written.begin() + ((y - 2) * 2 + (x - 1)) * 4 + 4)
                                : GridPixel(x, y);
      EXPECT_EQ(got, want) << x << "," << y;
    }
  }
  // The whole texture at once; an empty rectangle changes nothing.
  const Bytes full(64, 7);
  const Rendering::PixelRect all{0, 0, 4, 4}, empty{2, 2, 2, 2};
  ASSERT_EQ(texture->WritePixels(&all, 64, full.data(), 0), S_OK);
  // Zero bytes are enough for an empty rectangle, and the call succeeds rather than being refused.
  // The read that follows shows that the sevens are untouched.
  EXPECT_EQ(texture->WritePixels(&empty, 0, written.data(), 0), S_OK);
  EXPECT_EQ(Read(texture.Get(), all), full);
}

TEST_F(TextureTest, PixelArgumentsAreChecked) {
  const auto texture = Loaded("assets:/Textures/grid4.png");
  const auto mipped = Loaded("assets:/Textures/square256.png");
  ASSERT_TRUE(texture && mipped);
  Bytes buffer(64);
  struct Case {
    Rendering::PixelRect rect;
    UINT32 bytes;
    UINT32 level;
  };
  // Each row breaks one rule and meets the others, so a refusal points to that rule. The 64 bytes
  // would cover the out-of-range rectangles, which need just 20, and the 2 x 2 one needs 16 but is
  // given 15.
  const Case cases[] = {
      {{0, 0, 1, 1}, 4, 1},   // only level 0
      {{2, 0, 1, 1}, 64, 0},  // right < left
      {{0, 2, 1, 1}, 64, 0},  // bottom < top
      {{0, 0, 2, 2}, 15, 0},  // one byte short
      {{0, 0, 5, 1}, 64, 0},  // past the right edge
      {{0, 0, 1, 5}, 64, 0},  // past the bottom
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texture->ReadPixels(&c.rect, c.bytes, buffer.data(), c.level), E_INVALIDARG);
    EXPECT_EQ(texture->WritePixels(&c.rect, c.bytes, buffer.data(), c.level), E_INVALIDARG);
  }
  const Rendering::PixelRect one{0, 0, 1, 1};
  // square256.png does have a level 1, so this refusal is about the level asked for and not about
  // a missing one.
  EXPECT_EQ(mipped->ReadPixels(&one, 4, buffer.data(), 1), E_INVALIDARG);
  EXPECT_EQ(texture->ReadPixels(nullptr, 4, buffer.data(), 0), E_INVALIDARG);
  // An image wide enough to overflow 32 bits of byte count is refused too.
  const Rendering::PixelRect huge{0, 0, 0x10000, 0x10000};
  // 65536 * 65536 * 4 is 2^34, which wraps to 0 in 32 bits; a wrapped count would seem to fit in
  // any buffer.
  EXPECT_EQ(texture->ReadPixels(&huge, 0xFFFFFFFF, buffer.data(), 0), E_INVALIDARG);
}

}  // namespace
}  // namespace renderertest
