/*
 * Drives the imaging objects through their COM interfaces and checks pixels, formats, resolutions
 * and exact error codes. The usual path opens a fixture by name or from damaged bytes, takes frame
 * 0 through a converter to 32bppBGRA and compares the collected result with values written out or
 * computed here. Every test but the factory one first sets up an apartment and a factory for its
 * thread, and these must outlive the objects made from them. Fixture paths are relative, so the
 * tests have to run from the directory that holds tests/data.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include "wic/WicTest.h"
#include "wic/Wincodec.h"
#include "win32/ComPtr.h"
#include "win32/Errors.h"
#include "win32/Text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error, so a caller that depends on the
// contents has to check for that.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in("tests/data/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The apartment and factory of one thread, as the decoding thread has them.
struct Imaging {
  Imaging() {
    // SUCCEEDED and not S_OK, because a thread already in such an apartment gets S_FALSE, which
    // counts as a success and needs its own CoUninitialize.
    EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())),
              S_OK);
  }
  ~Imaging() {
    // Released by hand because members are destroyed only after this body, which would be after
    // CoUninitialize has closed the apartment.
    factory = nullptr;
    CoUninitialize();
  }
  ComPtr<IWICImagingFactory2> factory;
};

// hr is the first failure, or the result of the final copy. The other fields keep whatever was
// filled in before that point, so they mean something only after hr has been checked.
struct Decoded {
  HRESULT hr = E_FAIL;
  UINT width = 0;
  UINT height = 0;
  WICPixelFormatGUID frameFormat{};
  Bytes bgra;
};

// What texture loading and model cooking do with a decoder: frame 0, a
// converter to 32bppBGRA, the size, one copy of the whole image.
Decoded Convert(IWICImagingFactory* factory, IWICBitmapDecoder* decoder) {
  Decoded out;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // Each step stores its result in out.hr inside the condition, so an early return carries the
  // code of the step that failed.
  if (FAILED(out.hr = decoder->GetFrame(0, frame.ReleaseAndGetAddressOf()))) return out;
  if (FAILED(out.hr = factory->CreateFormatConverter(converter.ReleaseAndGetAddressOf()))) return out;
  if (FAILED(out.hr = frame->GetSize(&out.width, &out.height))) return out;
  if (FAILED(out.hr = frame->GetPixelFormat(&out.frameFormat))) return out;
  out.hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                 WICBitmapPaletteTypeMedianCut);
  if (FAILED(out.hr)) return out;
  // Multiplied in 64 bits. At the largest accepted image, 16384 x 16384, it is 2^30 bytes, so the
  // cast to UINT for CopyPixels loses nothing.
  const std::uint64_t size = static_cast<std::uint64_t>(out.width) * out.height * 4;
  out.bgra.resize(size);
  const WICRect all{0, 0, static_cast<INT>(out.width), static_cast<INT>(out.height)};
  out.hr = converter->CopyPixels(&all, out.width * 4, static_cast<UINT>(size), out.bgra.data());
  return out;
}

Decoded DecodeFile(IWICImagingFactory* factory, const std::string& path) {
  ComPtr<IWICBitmapDecoder> decoder;
  // The UTF-16 string is a temporary that lives until the call returns, which is long enough for
  // the pointer passed here.
  const HRESULT hr = factory->CreateDecoderFromFilename(Utf8ToUtf16(path).c_str(), nullptr, GENERIC_READ,
                                                        WICDecodeMetadataCacheOnLoad, decoder.GetAddressOf());
  if (FAILED(hr)) return Decoded{hr, 0, 0, {}, {}};
  return Convert(factory, decoder.Get());
}

// Goes through the WicTest entry point so that a test can damage a fixture in memory without
// writing it to disk.
Decoded DecodeBytes(IWICImagingFactory* factory, const Bytes& bytes) {
  ComPtr<IWICBitmapDecoder> decoder;
  const HRESULT hr = WicTest::CreateDecoderFromMemory(bytes.data(), bytes.size(), decoder.GetAddressOf());
  if (FAILED(hr)) return Decoded{hr, 0, 0, {}, {}};
  return Convert(factory, decoder.Get());
}

// The decoder is released on return, so tests that use this also rely on the frame staying usable
// without it. On failure the frame is null, so callers assert it before use.
ComPtr<IWICBitmapFrameDecode> OpenFrame(IWICImagingFactory* factory, const std::string& name) {
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  EXPECT_EQ(factory->CreateDecoderFromFilename(Utf8ToUtf16("tests/data/" + name).c_str(), nullptr, GENERIC_READ,
                                               WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf()),
            S_OK);
  if (decoder) {
    EXPECT_EQ(decoder->GetFrame(0, frame.GetAddressOf()), S_OK);
  }
  return frame;
}

// Error codes are compared as this text so that a failed expectation prints 0x88982F50 style hex
// and not a negative decimal.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The 9 x 9 gradient of the interlace fixtures, as B, G, R.
void Gradient(UINT x, UINT y, BYTE* bgr) {
  // The factors keep every value within a byte over the 9 x 9 image: at x = y = 8 all three
  // channels are 224.
  bgr[0] = static_cast<BYTE>((x + y) * 14);
  bgr[1] = static_cast<BYTE>(y * 28);
  bgr[2] = static_cast<BYTE>(x * 28);
}

// Apartment membership belongs to a thread, so each half runs on a thread of its own and does not
// depend on what the test's thread has set up. Each is joined before the next step.
TEST(WicFactory, ComesFromCoCreateInstanceInAnApartment) {
  // A thread outside any apartment cannot create it.
  std::thread([] {
    ComPtr<IWICImagingFactory2> factory;
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())),
              CO_E_NOTINITIALIZED);
    EXPECT_FALSE(factory);
  }).join();

  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    ComPtr<IWICImagingFactory2> second;
    ComPtr<IWICImagingFactory> first;
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(second.ReleaseAndGetAddressOf())),
              S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(first.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_TRUE(second && first);
    ComPtr<IWICImagingFactory> base;
    // The version 2 factory must also answer for its base interface, while a request for an
    // unrelated interface fails and leaves the pointer null.
    EXPECT_EQ(second.As(&base), S_OK);
    ComPtr<IWICFormatConverter> notIt;
    EXPECT_EQ(second.As(&notIt), E_NOINTERFACE);
    EXPECT_FALSE(notIt);

    ComPtr<IWICImagingFactory2> none;
    // One obstacle per call: a class nobody registered, a server context other than in-process,
    // and an outer object that asks for aggregation. None of them may leave a pointer behind.
    EXPECT_EQ(CoCreateInstance(MakeGuid("00000000-1111-2222-3333-444444444444"), nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(none.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_LOCAL_SERVER,
                               IID_PPV_ARGS(none.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, second.Get(), CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(none.ReleaseAndGetAddressOf())),
              CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(none);
    // All interfaces go before the apartment does, since the ComPtr destructors would run only at
    // the end of the lambda.
    second = nullptr;
    first = nullptr;
    base = nullptr;
    // Twice, to balance the S_OK and the S_FALSE above. The call refused with RPC_E_CHANGED_MODE
    // does not count.
    CoUninitialize();
    CoUninitialize();
  }).join();
}

// Expected pixels are B, G, R, A, row after row, so a 3 x 2 file lists 24 bytes. frameFormat is
// what the frame reports before conversion: files with alpha or tRNS must come out as BGRA, opaque
// grey as 8-bit grey, other opaque ones as BGR. Colours under alpha 0 are expected unchanged, as
// in the 7, 7, 7, 0 of grey_trns.png, because nothing on this path premultiplies.
TEST(WicDecode, PngOfEveryColourTypeGivesStraightBgra) {
  struct Case {
    const char* file;
    UINT width, height;
    GUID frameFormat;
    Bytes bgra;
  };
  const GUID grey = GUID_WICPixelFormat8bppGray, bgr = GUID_WICPixelFormat24bppBGR, bgra = GUID_WICPixelFormat32bppBGRA;
  const Case cases[] = {
      {"rgba8.png", 3, 2, bgra, {0,  0,  255, 255, 0,  255, 0,   128, 255, 0,   0,   0,  //
                                 30, 20, 10,  40,  50, 100, 200, 255, 255, 255, 255, 1}},
      {"grey8.png", 4, 2, grey, {0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 255, 255, 255, 255,  //
                                 1, 1, 1, 255, 2,  2,  2,  255, 3,   3,   3,   255, 4,   4,   4,   255}},
      // 4-bit grey spreads over the whole range.
      {"grey4.png", 3, 1, grey, {0, 0, 0, 255, 85, 85, 85, 255, 255, 255, 255, 255}},
      {"grey_trns.png", 2, 1, bgra, {7, 7, 7, 0, 8, 8, 8, 255}},
      {"grey_alpha8.png", 2, 1, bgra, {50, 50, 50, 100, 200, 200, 200, 255}},
      {"rgb_trns.png", 2, 1, bgra, {0, 0, 0, 0, 3, 2, 1, 255}},
      // Entries past the end of tRNS are opaque.
      {"palette2_trns.png", 3, 2, bgra, {0, 0,   255, 0,   0,   255, 0, 128, 255, 0,   0, 255,  //
                                         0, 255, 255, 255, 255, 0,   0, 255, 0,   255, 0, 128}},
      {"palette1.png", 10, 1, bgr, {255, 255, 255, 255, 0, 0,   0,   255, 255, 255, 255, 255, 0,   0,
                                    0,   255, 0,   0,   0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 0, 0,   0,   255, 255, 255, 255, 255}},
      // 16-bit samples are rounded to 8 bits (0x12FF is 18.9, 0xFF00 254.0).
      {"rgb16.png", 3, 1, bgr, {128, 255, 0, 255, 0, 254, 19, 255, 255, 127, 171, 255}},
      {"rgba16.png", 1, 1, bgra, {19, 0, 255, 128}},
      {"grey16.png", 2, 1, grey, {19, 19, 19, 255, 255, 255, 255, 255}},
  };
  Imaging imaging;
  for (const auto& c : cases) {
    const Decoded d = DecodeFile(imaging.factory.Get(), std::string("tests/data/") + c.file);
    // Asserted, because the comparisons below say nothing useful about an image that was not
    // decoded. They are expectations, so one run shows every mismatch of the file.
    ASSERT_EQ(d.hr, S_OK) << c.file << " " << Hex(d.hr);
    EXPECT_EQ(d.width, c.width) << c.file;
    EXPECT_EQ(d.height, c.height) << c.file;
    EXPECT_EQ(d.frameFormat, c.frameFormat) << c.file;
    EXPECT_EQ(d.bgra, c.bgra) << c.file;
  }
}

// Comparing the twins alone would miss a mistake common to both, so each pixel is also checked
// against the computed gradient.
TEST(WicDecode, InterlacedPngMatchesItsPlainTwin) {
  Imaging imaging;
  const Decoded plain = DecodeFile(imaging.factory.Get(), "tests/data/rgb8.png");
  const Decoded interlaced = DecodeFile(imaging.factory.Get(), "tests/data/rgb8_interlaced.png");
  const Decoded alpha = DecodeFile(imaging.factory.Get(), "tests/data/rgba8_interlaced.png");
  ASSERT_EQ(plain.hr, S_OK);
  ASSERT_EQ(interlaced.hr, S_OK);
  ASSERT_EQ(alpha.hr, S_OK);
  EXPECT_EQ(interlaced.bgra, plain.bgra);
  for (UINT y = 0; y < 9; ++y) {
    for (UINT x = 0; x < 9; ++x) {
      BYTE bgr[3];
      Gradient(x, y, bgr);
      // Byte offset of a pixel in rows of 9: x = 3, y = 2 is (18 + 3) * 4 = 84, where B, G, R are
      // 70, 56, 84 and the alpha of the RGBA file is 18.
      const std::size_t at = (y * 9 + x) * 4;
      EXPECT_EQ(Bytes(plain.bgra.begin() + at, plain.bgra.begin() + at + 4), Bytes({bgr[0], bgr[1], bgr[2], 255}))
          << x << "," << y;
      EXPECT_EQ(Bytes(alpha.bgra.begin() + at, alpha.bgra.begin() + at + 4),
                Bytes({bgr[0], bgr[1], bgr[2], static_cast<BYTE>(x * y * 3)}))
          << x << "," << y;
    }
  }
}

// JPEG is lossy, so colours are compared within a tolerance, while size, frame format and alpha
// must match exactly.
TEST(WicDecode, BaselineProgressiveGreyAndCmykJpeg) {
  struct Case {
    const char* file;
    UINT width, height;
    GUID frameFormat;
    // The expected colour (B, G, R) of the pixel at x, y.
    std::function<std::array<int, 3>(UINT, UINT)> colour;
  };
  auto quadrants = [](UINT x, UINT y) -> std::array<int, 3> {
    static const std::array<int, 3> colours[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    // Picks the 8 x 8 block: x = 9, y = 3 gives 0 * 2 + 1, the green one at the top right. Both
    // coordinates must stay below 16.
    return colours[(y / 8) * 2 + x / 8];
  };
  const Case cases[] = {
      {"quadrants.jpg", 16, 16, GUID_WICPixelFormat24bppBGR, quadrants},
      {"quadrants_progressive.jpg", 16, 16, GUID_WICPixelFormat24bppBGR, quadrants},
      {"grey.jpg", 16, 8, GUID_WICPixelFormat8bppGray,
       [](UINT x, UINT) -> std::array<int, 3> {
         const int v = x < 8 ? 50 : 200;
         return {v, v, v};
       }},
      {"cmyk.jpg", 8, 8, GUID_WICPixelFormat24bppBGR,
       [](UINT, UINT) -> std::array<int, 3> {
         // Red in B, G, R order. The frame already reports 24bppBGR, so the change from CMYK has
         // to happen before the converter sees the pixels.
         return {0, 0, 255};
       }},
  };
  Imaging imaging;
  for (const auto& c : cases) {
    const Decoded d = DecodeFile(imaging.factory.Get(), std::string("tests/data/") + c.file);
    ASSERT_EQ(d.hr, S_OK) << c.file << " " << Hex(d.hr);
    // The sizes are asserted because the loops run over the decoded size, and a larger image would
    // make the quadrant lookup read past its four colours.
    ASSERT_EQ(d.width, c.width) << c.file;
    ASSERT_EQ(d.height, c.height) << c.file;
    EXPECT_EQ(d.frameFormat, c.frameFormat) << c.file;
    // Only the largest difference over all pixels and channels is kept, so a bad file gives one
    // message about colour and not one per pixel.
    int worst = 0;
    for (UINT y = 0; y < d.height; ++y) {
      for (UINT x = 0; x < d.width; ++x) {
        const auto want = c.colour(x, y);
        const BYTE* got = &d.bgra[(y * d.width + x) * 4];
        for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
        EXPECT_EQ(got[3], 255);
      }
    }
    // Quality 100 with full-resolution chroma over solid 8 x 8 blocks.
    EXPECT_LE(worst, 4) << c.file;
  }
}

TEST(WicDecode, ContainerResolutionAndNativeCopy) {
  Imaging imaging;
  ComPtr<IWICBitmapDecoder> decoder;
  ASSERT_EQ(imaging.factory->CreateDecoderFromFilename(u"tests/data/quadrants.jpg", nullptr, GENERIC_READ,
                                                       WICDecodeMetadataCacheOnLoad, decoder.GetAddressOf()),
            S_OK);
  GUID container{};
  UINT count = 0;
  EXPECT_EQ(decoder->GetContainerFormat(&container), S_OK);
  EXPECT_EQ(container, GUID_ContainerFormatJpeg);
  EXPECT_EQ(decoder->GetFrameCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<IWICBitmapFrameDecode> frame;
  // Files have a single frame, so index 1 is already past the end; the refusal must leave the
  // pointer null for the successful call below.
  EXPECT_EQ(decoder->GetFrame(1, frame.GetAddressOf()), WINCODEC_ERR_FRAMEMISSING);
  EXPECT_FALSE(frame);
  ASSERT_EQ(decoder->GetFrame(0, frame.GetAddressOf()), S_OK);
  double dpiX = 0, dpiY = 0;
  EXPECT_EQ(frame->GetResolution(&dpiX, &dpiY), S_OK);
  EXPECT_EQ(dpiX, 72.0);
  EXPECT_EQ(dpiY, 72.0);

  // pHYs of 2835 and 5670 dots per metre; no pHYs is 96.
  frame = OpenFrame(imaging.factory.Get(), "rgba8.png");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetResolution(&dpiX, &dpiY), S_OK);
  // Compared with a margin because whole dots per metre cannot express these exactly: 2835 *
  // 0.0254 is 72.009 and 5670 * 0.0254 is 144.018.
  EXPECT_NEAR(dpiX, 72.0, 0.05);
  EXPECT_NEAR(dpiY, 144.0, 0.05);
  frame = OpenFrame(imaging.factory.Get(), "rgb8.png");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetResolution(&dpiX, &dpiY), S_OK);
  // Exact, because without pHYs ReadResolution leaves the 96.0 that ImageInfo starts with.
  EXPECT_EQ(dpiX, 96.0);

  // The frame itself copies in its own format: row 2, columns 3 and 4.
  BYTE bgr[6];
  // X, Y, width, height. Two pixels of 3 bytes make a row of 6, which serves as both stride and
  // buffer size, and the bytes expected are 70, 56, 84 and 84, 56, 112.
  const WICRect two{3, 2, 2, 1};
  EXPECT_EQ(frame->CopyPixels(&two, 6, 6, bgr), S_OK);
  BYTE want[6];
  Gradient(3, 2, want);
  Gradient(4, 2, want + 3);
  EXPECT_EQ(Bytes(bgr, bgr + 6), Bytes(want, want + 6));
}

// The image is 3 x 2 with 4 bytes per pixel, so a full row is 12 bytes and the whole image 24. The
// filler 0xEE shows which bytes a call has written.
TEST(WicCopyPixels, ChecksRectangleStrideAndBuffer) {
  Imaging imaging;
  ComPtr<IWICBitmapFrameDecode> frame = OpenFrame(imaging.factory.Get(), "rgba8.png");
  ComPtr<IWICFormatConverter> converter;
  ASSERT_EQ(imaging.factory->CreateFormatConverter(converter.GetAddressOf()), S_OK);
  ASSERT_TRUE(frame);
  ASSERT_EQ(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeMedianCut),
            S_OK);
  // Both the frame (BGRA already) and the converter follow the same rules.
  for (IWICBitmapSource* source :
       {static_cast<IWICBitmapSource*>(frame.Get()), static_cast<IWICBitmapSource*>(converter.Get())}) {
    // Columns 1 and 2 of row 1 into rows of 12 bytes; the gap stays.
    Bytes buffer(20, 0xEE);
    // The size passed is 8 although the stride is 12: a single row needs only its 2 * 4 bytes. The
    // other 12 bytes of the buffer must keep the filler.
    const WICRect part{1, 1, 2, 1};
    EXPECT_EQ(source->CopyPixels(&part, 12, 8, buffer.data()), S_OK);
    EXPECT_EQ(buffer, Bytes({50,   100,  200,  255,  255,  255,  255,  1,    0xEE, 0xEE,
                             0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // Two rows with a wider stride: the last row needs only its own bytes.
    buffer.assign(24, 0xEE);
    // One pixel from each row, 16 bytes apart, needs 16 * (2 - 1) + 4 = 20 bytes, exactly the size
    // passed.
    const WICRect column{2, 0, 1, 2};
    EXPECT_EQ(source->CopyPixels(&column, 16, 20, buffer.data()), S_OK);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes({255, 0, 0, 0}));
    EXPECT_EQ(Bytes(buffer.begin() + 16, buffer.begin() + 20), Bytes({255, 255, 255, 1}));
    // The bytes right after each copied pixel, one in the gap between rows and one past the stated
    // size, must be untouched.
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(buffer[20], 0xEE);

    struct Bad {
      WICRect rect;
      UINT stride;
      UINT size;
      bool nullBuffer;
      HRESULT hr;
    };
    // Every entry breaks one rule and is otherwise acceptable, so the code names the check that
    // caught it. In the entry with the huge stride, 0xFFFFFFFF + 12 would wrap to 11 in 32 bits
    // and pass; it has to be refused before any write, as the real buffer holds 32 bytes.
    const Bad bad[] = {
        {{0, 0, 4, 2}, 16, 32, false, E_INVALIDARG},  // wider than the image
        {{0, 1, 3, 2}, 12, 24, false, E_INVALIDARG},  // below it
        {{-1, 0, 2, 1}, 12, 24, false, E_INVALIDARG},
        {{0, 0, 3, -1}, 12, 24, false, E_INVALIDARG},
        {{0x7FFFFFFF, 0, 2, 1}, 12, 24, false, E_INVALIDARG},  // X + Width overflows 32 bits
        {{0, 0, 3, 2}, 11, 24, false, E_INVALIDARG},           // stride shorter than a row
        {{0, 0, 3, 2}, 12, 23, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
        // stride x (rows - 1) is past 32 bits: counted in 64.
        {{0, 0, 3, 2}, 0xFFFFFFFFu, 0xFFFFFFFFu, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
        {{0, 0, 3, 2}, 12, 24, true, E_INVALIDARG},
    };
    for (const auto& b : bad) {
      Bytes big(32, 0xEE);
      EXPECT_EQ(source->CopyPixels(&b.rect, b.stride, b.size, b.nullBuffer ? nullptr : big.data()), b.hr)
          << b.rect.X << "," << b.rect.Y << " " << b.rect.Width << "x" << b.rect.Height << " stride " << b.stride;
      // A refused call must not have written anything, not even the rows that would have fitted.
      EXPECT_EQ(big, Bytes(32, 0xEE));
    }
    // No rectangle: the whole image.
    Bytes whole(24);
    EXPECT_EQ(source->CopyPixels(nullptr, 12, 24, whole.data()), S_OK);
    // Spot checks at both ends: the first pixel is red in B, G, R order, and the last byte is the
    // alpha of 1 from the bottom right pixel.
    EXPECT_EQ(whole[0], 0);
    EXPECT_EQ(whole[2], 255);
    EXPECT_EQ(whole[23], 1);
  }
}

TEST(WicConverter, InitializeAndConversions) {
  Imaging imaging;
  ComPtr<IWICBitmapFrameDecode> frame = OpenFrame(imaging.factory.Get(), "rgba8.png");
  ASSERT_TRUE(frame);
  // A converter takes one successful Initialize, so each conversion below needs a fresh one.
  auto make = [&] {
    ComPtr<IWICFormatConverter> converter;
    EXPECT_EQ(imaging.factory->CreateFormatConverter(converter.GetAddressOf()), S_OK);
    return converter;
  };
  ComPtr<IWICFormatConverter> converter = make();
  UINT w = 0, h = 0;
  BYTE pixels[24];
  // Before Initialize there is no source to ask, so both the size and the pixels must be refused
  // with the same code.
  EXPECT_EQ(converter->GetSize(&w, &h), WINCODEC_ERR_NOTINITIALIZED);
  EXPECT_EQ(converter->CopyPixels(nullptr, 12, 24, pixels), WINCODEC_ERR_NOTINITIALIZED);
  struct Bad {
    IWICBitmapSource* source;
    GUID destination;
    DWORD dither;
    double threshold;
    DWORD palette;
    HRESULT hr;
  };
  const GUID bgra = GUID_WICPixelFormat32bppBGRA;
  // A destination the converter does not support: Initialize must fail on it, while CanConvert
  // succeeds and answers FALSE.
  const GUID indexed = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC904");
  // One bad argument per entry; the casts further down let dither and palette values outside their
  // enumerations through. NaN has its own entry because it compares false with everything, so a
  // test for "less than zero" alone would accept it.
  const Bad bad[] = {
      {nullptr, bgra, WICBitmapDitherTypeNone, 0.0, WICBitmapPaletteTypeMedianCut, E_INVALIDARG},
      {frame.Get(), bgra, 9, 0.0, WICBitmapPaletteTypeMedianCut, E_INVALIDARG},
      {frame.Get(), bgra, WICBitmapDitherTypeNone, 0.0, 13, E_INVALIDARG},
      {frame.Get(), bgra, WICBitmapDitherTypeNone, -1.0, WICBitmapPaletteTypeMedianCut, E_INVALIDARG},
      {frame.Get(), bgra, WICBitmapDitherTypeNone, std::nan(""), WICBitmapPaletteTypeMedianCut, E_INVALIDARG},
      {frame.Get(), indexed, WICBitmapDitherTypeNone, 0.0, WICBitmapPaletteTypeMedianCut,
       WINCODEC_ERR_COMPONENTNOTFOUND},
  };
  // All refusals hit the same converter, which shows that none of them stores a source or a format
  // on the way out.
  for (const auto& b : bad) {
    EXPECT_EQ(converter->Initialize(b.source, b.destination, static_cast<WICBitmapDitherType>(b.dither), nullptr,
                                    b.threshold, static_cast<WICBitmapPaletteType>(b.palette)),
              b.hr);
  }
  // A refused Initialize leaves it open; the model cooker's options work.
  ASSERT_EQ(
      converter->Initialize(frame.Get(), bgra, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeMedianCut),
      S_OK);
  // Refused even though the arguments are the same as in the call that worked.
  EXPECT_EQ(
      converter->Initialize(frame.Get(), bgra, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeMedianCut),
      WINCODEC_ERR_WRONGSTATE);
  EXPECT_EQ(converter->GetSize(&w, &h), S_OK);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  GUID format{};
  EXPECT_EQ(converter->GetPixelFormat(&format), S_OK);
  EXPECT_EQ(format, bgra);
  BOOL can = TRUE;
  EXPECT_EQ(converter->CanConvert(GUID_WICPixelFormat8bppGray, bgra, &can), S_OK);
  EXPECT_TRUE(can);
  // can still holds TRUE from the call before, so the FALSE checked below must have been written
  // by this one.
  EXPECT_EQ(converter->CanConvert(bgra, indexed, &can), S_OK);
  EXPECT_FALSE(can);

  // Premultiplied, BGR and RGBA destinations of the first row.
  struct Out {
    GUID format;
    UINT bytes;
    Bytes row;
  };
  // The first row is opaque red, green at alpha 128 and blue at alpha 0. Premultiplying takes the
  // green to (255 * 128 + 127) / 255 = 128 and the blue to 0. BGR just drops alpha, so the
  // invisible blue shows at full strength, and RGBA swaps the first and third bytes.
  const Out outs[] = {
      {GUID_WICPixelFormat32bppPBGRA, 4, {0, 0, 255, 255, 0, 128, 0, 128, 0, 0, 0, 0}},
      {GUID_WICPixelFormat24bppBGR, 3, {0, 0, 255, 0, 255, 0, 255, 0, 0}},
      {GUID_WICPixelFormat32bppRGBA, 4, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}},
  };
  for (const auto& o : outs) {
    ComPtr<IWICFormatConverter> c = make();
    ASSERT_EQ(c->Initialize(frame.Get(), o.format, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom),
              S_OK);
    // Three pixels without padding, so the same number is stride and buffer size.
    Bytes row(o.bytes * 3);
    const WICRect first{0, 0, 3, 1};
    EXPECT_EQ(c->CopyPixels(&first, o.bytes * 3, o.bytes * 3, row.data()), S_OK);
    EXPECT_EQ(row, o.row);
  }
  // A converter's output can feed another: premultiplied back to straight.
  ComPtr<IWICFormatConverter> premultiplied = make(), straight = make();
  ASSERT_EQ(premultiplied->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom),
            S_OK);
  ASSERT_EQ(straight->Initialize(premultiplied.Get(), bgra, WICBitmapDitherTypeNone, nullptr, 0.0,
                                 WICBitmapPaletteTypeCustom),
            S_OK);
  EXPECT_EQ(straight->CopyPixels(nullptr, 12, 24, pixels), S_OK);
  // Only two pixels are compared. The green returns from 128 to (128 * 255 + 64) / 128 = 255, but
  // the blue under alpha 0 was lost when it was premultiplied and cannot come back.
  EXPECT_EQ(Bytes(pixels, pixels + 8), Bytes({0, 0, 255, 255, 0, 255, 0, 128}));
}

TEST(WicOpen, FileFailuresAndArguments) {
  Imaging imaging;
  IWICImagingFactory* f = imaging.factory.Get();
  const std::string empty = testing::TempDir() + "wic_empty.png";
  // Opening for output and closing at once leaves a file of zero bytes. It exists and opens, so
  // the failure expected is that of an unknown format and not a file error.
  std::ofstream(empty).close();
  struct Case {
    std::string path;
    HRESULT hr;
  };
  // The first three are the Win32 codes 2, 3 and 5 as HRESULTs: file not found, path not found and
  // access denied. A missing file and a missing folder must stay distinct, and a directory opened
  // as a file counts as denied. The script is readable but has neither signature.
  const Case cases[] = {
      {"tests/data/missing.png", MakeHResult(0x80070002u)},
      {"tests/no_such_folder/x.png", MakeHResult(0x80070003u)},
      {"tests/data", MakeHResult(0x80070005u)},
      {"tests/data/make_png_fixtures.py", WINCODEC_ERR_COMPONENTNOTFOUND},
      {empty, WINCODEC_ERR_COMPONENTNOTFOUND},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(DecodeFile(f, c.path).hr), Hex(c.hr)) << c.path;
  // Failure reports name the imaging errors in words.
  EXPECT_EQ(ErrorMessageText(WINCODEC_ERR_COMPONENTNOTFOUND), "The component cannot be found.");
  // Windows separators are separators.
  EXPECT_EQ(DecodeFile(f, "tests\\data\\grey8.png").hr, S_OK);

  ComPtr<IWICBitmapDecoder> decoder;
  // Each call spoils one argument: a null name, write access, a cache option past the two defined
  // ones, and a null place for the result. The file named in the last three exists, so a file
  // error cannot hide the refusal.
  EXPECT_EQ(f->CreateDecoderFromFilename(nullptr, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                         decoder.GetAddressOf()),
            E_INVALIDARG);
  EXPECT_EQ(f->CreateDecoderFromFilename(u"tests/data/grey8.png", nullptr, GENERIC_READ | GENERIC_WRITE,
                                         WICDecodeMetadataCacheOnLoad, decoder.GetAddressOf()),
            E_INVALIDARG);
  EXPECT_EQ(f->CreateDecoderFromFilename(u"tests/data/grey8.png", nullptr, GENERIC_READ,
                                         static_cast<WICDecodeOptions>(2), decoder.GetAddressOf()),
            E_INVALIDARG);
  EXPECT_EQ(f->CreateDecoderFromFilename(u"tests/data/grey8.png", nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                         nullptr),
            E_INVALIDARG);
  EXPECT_FALSE(decoder);
  std::remove(empty.c_str());
}

// The CRC of a chunk whose type starts at `type`, written after its data.
void FixCrc(Bytes& png, std::size_t type) {
  // Reads the big-endian length in the four bytes before the type, which must be correct by now.
  // The CRC covers type and data but not the length, hence length + 4, and is stored right after
  // the data: for IHDR at 12 with 13 bytes of data that is offset 29.
  const std::size_t length =
      (std::size_t{png[type - 4]} << 24) | (png[type - 3] << 16) | (png[type - 2] << 8) | png[type - 1];
  const uLong crc = crc32(0, png.data() + type, static_cast<uInt>(length + 4));
  for (int i = 0; i < 4; ++i) png[type + 4 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// Offset of the first match, or npos when there is none. The damage functions add to the result
// directly, so the fixture they work on must contain the pattern.
std::size_t Find(const Bytes& bytes, std::initializer_list<std::uint8_t> pattern) {
  const Bytes p(pattern);
  const auto it = std::search(bytes.begin(), bytes.end(), p.begin(), p.end());
  return it == bytes.end() ? std::string::npos : static_cast<std::size_t>(it - bytes.begin());
}

// PNG and JPEG both store numbers with the high byte first. The bytes are overwritten in place, so
// they must already exist.
void PutBig16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

void PutBig32(Bytes& b, std::size_t at, std::uint32_t v) {
  // High half first: 16385 becomes 00 00 40 01.
  PutBig16(b, at, v >> 16);
  PutBig16(b, at + 2, v & 0xFFFF);
}

// Halfway between the first scan's header and the end.
void CutInScan(Bytes& jpeg) {
  // FF DA opens a scan. The tables and the frame header before it stay whole, so the header is
  // read well and the fault shows up only in the pixels.
  const std::size_t scan = Find(jpeg, {0xFF, 0xDA});
  jpeg.resize(scan + (jpeg.size() - scan) / 2);
}

// The code expected tells how far decoding got. For PNG, Fail reports a bad header until the
// pixels are started and a bad image after that, so moving work between the two stages changes
// these results.
TEST(WicDecode, MalformedFilesAreErrors) {
  struct Case {
    const char* name;
    const char* fixture;
    std::function<void(Bytes&)> damage;
    HRESULT hr;
  };
  // After 8 bytes of signature and 4 of length. Width then follows at + 4, height at + 8, bit
  // depth at + 12 and colour type at + 13, the first two being the offsets 16 and 20 that
  // CheckSides reads.
  const std::size_t ihdr = 12;  // the IHDR type in every PNG
  // Cases that edit a PNG field mend the CRC afterwards, so that the value itself is refused and
  // not the checksum. Cutting to 33 bytes keeps the signature and the complete 25-byte IHDR chunk;
  // libpng then runs out while still looking for IDAT, which counts as a header error.
  const Case cases[] = {
      {"png cut in IDAT", "rgb8.png",
       [](Bytes& b) {
         // Everything before the image data stays, so the header reads well and ReadBytes runs out
         // of data while rows are being read.
         b.resize(Find(b, {'I', 'D', 'A', 'T'}) + 40);
       },
       WINCODEC_ERR_BADIMAGE},
      {"png cut in IHDR", "rgb8.png", [](Bytes& b) { b.resize(20); }, WINCODEC_ERR_BADHEADER},
      {"png without IDAT", "rgb8.png", [](Bytes& b) { b.resize(33); }, WINCODEC_ERR_BADHEADER},
      {"png IHDR CRC", "rgb8.png", [](Bytes& b) { b[29] ^= 0xFF; }, WINCODEC_ERR_BADHEADER},
      {"png colour type 5", "rgb8.png", [&](Bytes& b) { b[ihdr + 13] = 5, FixCrc(b, ihdr); }, WINCODEC_ERR_BADHEADER},
      {"png depth 3", "rgb8.png", [&](Bytes& b) { b[ihdr + 12] = 3, FixCrc(b, ihdr); }, WINCODEC_ERR_BADHEADER},
      {"png width 0", "rgb8.png", [&](Bytes& b) { PutBig32(b, ihdr + 4, 0), FixCrc(b, ihdr); }, WINCODEC_ERR_BADHEADER},
      {"png width 16385", "wide16384.png", [&](Bytes& b) { PutBig32(b, ihdr + 4, 16385), FixCrc(b, ihdr); },
       WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
      {"png height 2^31", "rgb8.png", [&](Bytes& b) { PutBig32(b, ihdr + 8, 0x80000000u), FixCrc(b, ihdr); },
       WINCODEC_ERR_BADHEADER},
      {"png IDAT CRC", "rgb8.png",
       [](Bytes& b) {
         // Changes compressed data and leaves the stored CRC as it was.
         b[Find(b, {'I', 'D', 'A', 'T'}) + 10] ^= 0x55;
       },
       WINCODEC_ERR_BADIMAGE},
      {"png bad deflate", "rgb8.png",
       [](Bytes& b) {
         const std::size_t idat = Find(b, {'I', 'D', 'A', 'T'});
         // 0x78 0x01 is a valid zlib header, as 0x7801 is a multiple of 31, so decompression gets
         // as far as the block header in the third byte.
         b[idat + 4] = 0x78, b[idat + 5] = 0x01, b[idat + 6] = 0xFF;  // a reserved block type
         // With a matching CRC, the compressed data is the only thing left to object to.
         FixCrc(b, idat);
       },
       WINCODEC_ERR_BADIMAGE},
      {"png IDAT too short", "rgb8.png",
       [](Bytes& b) {
         // One pixel row of zlib data where nine are due.
         const std::size_t idat = Find(b, {'I', 'D', 'A', 'T'});
         // One filter byte and 9 pixels of 3 bytes. The 64 bytes for the result are ample for 28
         // bytes of input.
         Bytes raw(1 + 27, 0), packed(64);
         // In: the room in packed. Out: the number of bytes compress wrote.
         uLongf size = packed.size();
         compress(packed.data(), &size, raw.data(), raw.size());
         // Stops before the length field, which sits 4 bytes ahead of the type, so that a new
         // length can be appended. The type lands at the same offset as before, and idat stays
         // valid for FixCrc.
         Bytes rebuilt(b.begin(), b.begin() + idat - 4);
         // IEND carries no data, so length, type and CRC make 12 bytes.
         const Bytes tail(b.end() - 12, b.end());  // IEND
         rebuilt.resize(rebuilt.size() + 4);
         PutBig32(rebuilt, rebuilt.size() - 4, static_cast<std::uint32_t>(size));
         rebuilt.insert(rebuilt.end(), {'I', 'D', 'A', 'T'});
         rebuilt.insert(rebuilt.end(), packed.begin(), packed.begin() + size);
         // Room for the CRC that FixCrc fills in.
         rebuilt.resize(rebuilt.size() + 4);
         FixCrc(rebuilt, idat);
         rebuilt.insert(rebuilt.end(), tail.begin(), tail.end());
         b = rebuilt;
       },
       WINCODEC_ERR_BADIMAGE},
      {"not an image", "rgb8.png", [](Bytes& b) { b[0] = 'G'; }, WINCODEC_ERR_COMPONENTNOTFOUND},
      {"nothing", "rgb8.png", [](Bytes& b) { b.clear(); }, WINCODEC_ERR_COMPONENTNOTFOUND},
      {"jpeg cut in scan", "quadrants.jpg", CutInScan, WINCODEC_ERR_BADIMAGE},
      {"jpeg only SOI", "quadrants.jpg", [](Bytes& b) { b.resize(3); }, WINCODEC_ERR_BADHEADER},
      {"jpeg cut in tables", "quadrants.jpg", [](Bytes& b) { b.resize(100); }, WINCODEC_ERR_BADHEADER},
      {"jpeg bad scan data", "quadrants.jpg",
       [](Bytes& b) {
         const std::size_t scan = Find(b, {0xFF, 0xDA});
         // In a scan, FF 00 stands for a data byte of FF, so this is a long run of one bits with
         // no marker in it. JPEG reserves the code made only of ones, so no Huffman code matches.
         // Starting 20 bytes in spares the scan header.
         for (std::size_t i = scan + 20; i < b.size() - 2; ++i) b[i] = 0xFF, b[++i] = 0x00;
       },
       WINCODEC_ERR_BADIMAGE},
      {"jpeg width 20000", "quadrants.jpg",
       [](Bytes& b) {
         // FF C0 is the baseline frame header: marker, two bytes of length and one of precision
         // come first, which puts height at + 5 and width at + 7.
         PutBig16(b, Find(b, {0xFF, 0xC0}) + 7, 20000);
       },
       WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
      {"jpeg height 0", "quadrants.jpg",
       [](Bytes& b) {
         PutBig16(b, Find(b, {0xFF, 0xC0}) + 5, 0);
       },
       WINCODEC_ERR_BADHEADER},
      {"progressive jpeg cut", "quadrants_progressive.jpg", CutInScan, WINCODEC_ERR_BADIMAGE},
  };
  Imaging imaging;
  for (const auto& c : cases) {
    Bytes bytes = ReadFixture(c.fixture);
    // A missing fixture would read as no bytes, and the cases that expect an unknown format would
    // then pass without testing anything.
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    c.damage(bytes);
    EXPECT_EQ(Hex(DecodeBytes(imaging.factory.Get(), bytes).hr), Hex(c.hr)) << c.name;
  }
}

TEST(WicDecode, SidesUpTo16384) {
  Imaging imaging;
  const Decoded d = DecodeFile(imaging.factory.Get(), "tests/data/wide16384.png");
  ASSERT_EQ(d.hr, S_OK);
  EXPECT_EQ(d.width, 16384u);
  // The first byte of a pixel repeats every 256 columns: 255 gives 255, 256 gives 0 and 16383, the
  // last column, gives 255. A width one larger is refused in the test above.
  for (UINT x : {0u, 255u, 256u, 16383u}) EXPECT_EQ(d.bgra[x * 4], x & 0xFF) << x;
}

// The reference images are decoded before the threads start and are only read afterwards. Mixing
// good and cut files shows that leaving a decode through its error path disturbs neither the next
// decode nor the other thread.
TEST(WicDecode, TwoThreadsDecodeAtOnce) {
  Imaging imaging;
  const Decoded png = DecodeFile(imaging.factory.Get(), "tests/data/rgba8_interlaced.png");
  const Decoded jpeg = DecodeFile(imaging.factory.Get(), "tests/data/quadrants_progressive.jpg");
  ASSERT_EQ(png.hr, S_OK);
  ASSERT_EQ(jpeg.hr, S_OK);
  // Both threads count into this, and the total is checked once after they have ended.
  std::atomic<int> wrong{0};
  // Each thread also fails on a cut copy of its file between the good ones.
  auto run = [&](const char* name, const Decoded& want) {
    // Apartments belong to threads, so each needs its own apartment and factory.
    Imaging own;
    Bytes cut = ReadFixture(name);
    cut.resize(cut.size() * 2 / 3);
    for (int i = 0; i < 200; ++i) {
      const Decoded d = DecodeFile(own.factory.Get(), std::string("tests/data/") + name);
      if (d.hr != S_OK || d.bgra != want.bgra) ++wrong;
      if (SUCCEEDED(DecodeBytes(own.factory.Get(), cut).hr)) ++wrong;
    }
  };
  // std::thread copies its arguments, so cref passes the references on without copying the pixels.
  // Both joins come before png, jpeg and run leave scope.
  std::thread a(run, "rgba8_interlaced.png", std::cref(png));
  std::thread b(run, "quadrants_progressive.jpg", std::cref(jpeg));
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
