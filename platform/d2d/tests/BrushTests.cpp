// Brushes, bitmaps and images: colours, gradients, bitmaps from memory and
// over textures, extend modes, DrawBitmap and DrawImage.
#include "D2DTestSupport.h"

namespace {

using namespace d2dtest;

// Premultiplied BGRA as one little-endian word.
constexpr std::uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, W = 0xFFFFFFFFu;

// Paints a 64 by 64 target with brushes, bitmaps and images and compares single pixels, read back
// from the texture behind it, with colours worked out by hand. The fixture makes the target before
// the test body runs; Bitmap copies pixels from memory, TextureBitmap wraps a texture, and Fill
// runs one whole drawing with a given brush. Drawing errors surface at EndDraw, so a drawing is
// closed and its result checked before pixels are read. The four by four stripes pattern differs
// by column and by row, which lets a test tell which source pixel an extend mode or a cut has
// picked.
class Brushes : public TargetTest {
 protected:
  // The base part has to run first, because MakeTarget needs the device and the factory it
  // creates. The target keeps the default 96 dpi, so one DIP is one pixel and the coordinates
  // given to drawing calls are also those read by At.
  void SetUp() override {
    TargetTest::SetUp();
    MakeTarget(64, 64);
  }

  // Rows are packed without padding, w * 4 bytes each, so pixels must hold at least w * h words. A
  // failed creation is reported with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  ComPtr<ID2D1Bitmap> Bitmap(UINT32 w, UINT32 h, const std::vector<std::uint32_t>& pixels, FLOAT dpi = 96) {
    ComPtr<ID2D1Bitmap> bitmap;
    EXPECT_EQ(target->CreateBitmap(
                  D2D1::SizeU(w, h), pixels.data(), w * 4,
                  D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                         dpi, dpi),
                  bitmap.GetAddressOf()),
              S_OK);
    return bitmap;
  }

  // A bitmap over a new texture holding pixels, as the engine's images are.
  ComPtr<ID2D1Bitmap1> TextureBitmap(UINT32 w, UINT32 h, const std::vector<std::uint32_t>& pixels,
                                     ComPtr<ID3D11Texture2D>* made = nullptr) {
    // Bound as a shader resource only: the texture is read from here and is not a render target.
    auto t = MakeTexture(w, h, D3D11_BIND_SHADER_RESOURCE, pixels.data());
    // Hands the texture itself to a caller that wants to change its pixels after the bitmap has
    // been made.
    if (made) *made = t;
    ComPtr<ID2D1Bitmap1> bitmap;
    const D2D1_BITMAP_PROPERTIES1 p = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    EXPECT_EQ(dc->CreateBitmapFromDxgiSurface(SurfaceOf(t.Get()).Get(), &p, bitmap.GetAddressOf()), S_OK);
    return bitmap;
  }

  // Clears before filling, so that a translucent or partial fill is not mixed with the result of
  // the fill before it. The ASSERT leaves only this helper when it fails; the calling test carries
  // on with its own checks.
  void Fill(ID2D1Brush* brush, const D2D1_RECT_F& rect = D2D1::RectF(0, 0, 64, 64)) {
    target->BeginDraw();
    target->Clear();
    target->FillRectangle(rect, brush);
    ASSERT_EQ(target->EndDraw(), S_OK);
  }

  // Two columns of red then two of blue, four rows, the last row white.
  const std::vector<std::uint32_t> stripes{R, R, B, B, R, R, B, B, R, R, B, B, W, W, W, W};
};

TEST_F(Brushes, SolidColourWithOpacity) {
  ComPtr<ID2D1SolidColorBrush> brush;
  ASSERT_EQ(target->CreateSolidColorBrush(D2D1::ColorF(0, 1, 0), D2D1::BrushProperties(0.5f), brush.GetAddressOf()),
            S_OK);
  Fill(brush.Get());
  // Half opacity scales the premultiplied colour and the alpha alike: 255 * 0.5 = 127.5, so the
  // tolerance of 1 allows rounding either way.
  EXPECT_TRUE(Near(At(10, 10), Pixel{0, 128, 0, 128}, 1)) << At(10, 10);
  // Opacity is kept apart from the colour, so it has to go back to 1 for the blue to come out
  // solid. Both changes are made to the existing brush and show at its next use.
  brush->SetOpacity(1);
  brush->SetColor(D2D1::ColorF(0x0000FF));
  EXPECT_EQ(brush->GetColor().b, 1.0f);
  Fill(brush.Get());
  EXPECT_EQ(At(10, 10), blue);
}

TEST_F(Brushes, LinearAndRadialGradients) {
  const D2D1_GRADIENT_STOP stops[] = {{0, D2D1::ColorF(1, 0, 0)}, {1, D2D1::ColorF(0, 0, 1)}};
  ComPtr<ID2D1GradientStopCollection> clamp, wrap;
  ASSERT_EQ(target->CreateGradientStopCollection(stops, 2, clamp.GetAddressOf()), S_OK);
  ASSERT_EQ(target->CreateGradientStopCollection(stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_WRAP, wrap.GetAddressOf()),
            S_OK);
  ComPtr<ID2D1LinearGradientBrush> linear;
  ASSERT_EQ(
      target->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(D2D1::Point2F(0, 0), D2D1::Point2F(64, 0)),
                                        clamp.Get(), linear.GetAddressOf()),
      S_OK);
  Fill(linear.Get());
  // Pixels are sampled at their centres: x = 0 lies 0.5 / 64 = 0.008 along the gradient, which
  // leaves about 2 of blue's 255 and 253 of red's. Pixel lists blue first.
  EXPECT_TRUE(Near(At(0, 5), Pixel{2, 0, 253, 255}, 3)) << At(0, 5);
  EXPECT_TRUE(Near(At(63, 5), Pixel{253, 0, 2, 255}, 3)) << At(63, 5);
  // 32.5 / 64 = 0.508, so red is about 125 and blue about 130, both within 3 of 128.
  EXPECT_TRUE(Near(At(32, 5), Pixel{128, 0, 128, 255}, 3)) << At(32, 5);

  // Wrapped every 16: x = 20 looks like x = 4. The brush transform moves it.
  linear->SetEndPoint(D2D1::Point2F(16, 0));
  ComPtr<ID2D1LinearGradientBrush> repeating;
  ASSERT_EQ(
      target->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(D2D1::Point2F(0, 0), D2D1::Point2F(16, 0)),
                                        wrap.Get(), repeating.GetAddressOf()),
      S_OK);
  Fill(repeating.Get());
  EXPECT_TRUE(Near(At(4, 5), At(20, 5), 1));
  // 52 is 4 + 3 * 16, the same place three periods on.
  EXPECT_TRUE(Near(At(4, 5), At(52, 5), 1));
  // Half a period apart the colours must differ, or a flat fill would pass the two checks above:
  // 4.5 / 16 = 0.28 against 12.5 / 16 = 0.78.
  EXPECT_FALSE(Near(At(4, 5), At(12, 5), 10));
  // Kept now, since the next Fill overwrites the texture.
  const Pixel before = At(4, 5);
  repeating->SetTransform(D2D1::Matrix3x2F::Translation(8, 0));
  Fill(repeating.Get());
  // The brush moved 8 to the right, so x = 12 shows what x = 4 showed.
  EXPECT_TRUE(Near(At(12, 5), before, 1));

  ComPtr<ID2D1RadialGradientBrush> radial;
  // An ellipse about (32, 32) reaching 30 across and 15 down. With no origin offset the first stop
  // sits at the centre.
  ASSERT_EQ(target->CreateRadialGradientBrush(
                D2D1::RadialGradientBrushProperties(D2D1::Point2F(32, 32), D2D1::Point2F(0, 0), 30, 15), clamp.Get(),
                radial.GetAddressOf()),
            S_OK);
  Fill(radial.Get());
  // The centre of this pixel is half a pixel off on both axes: the root of (0.5 / 30)² + (0.5 /
  // 15)² is about 0.037, or 9.5 of 255, hence the wider tolerance.
  EXPECT_TRUE(Near(At(32, 32), red, 12)) << At(32, 32);
  // 18.5 / 15 = 1.23 is past the last stop, and the clamping collection goes on with blue.
  EXPECT_TRUE(Near(At(32, 50), blue, 3)) << "beyond the short radius: " << At(32, 50);
  EXPECT_TRUE(Near(At(50, 32), Pixel{153, 0, 102, 255}, 8)) << "0.6 of the long radius: " << At(50, 32);
}

TEST_F(Brushes, BitmapsFromMemoryDrawScaledAndCut) {
  auto bitmap = Bitmap(2, 2, {R, G, B, W});
  EXPECT_EQ(bitmap->GetPixelSize().width, 2u);
  target->BeginDraw();
  // Two by two pixels over 32 by 32, so each source pixel becomes a block of 16 and nearest
  // neighbour keeps the blocks' edges sharp.
  target->DrawBitmap(bitmap.Get(), D2D1::RectF(0, 0, 32, 32), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  // The source rectangle (1, 0, 2, 1) picks the second pixel of the first row. The cast to a
  // reference gives the temporary rectangle an address, and it lives until the call returns.
  target->DrawBitmap(bitmap.Get(), D2D1::RectF(32, 32, 64, 64), 0.5f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                     &static_cast<const D2D1_RECT_F&>(D2D1::RectF(1, 0, 2, 1)));
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(5, 5), red);
  EXPECT_EQ(At(25, 5), green);
  EXPECT_EQ(At(5, 25), blue);
  EXPECT_EQ(At(25, 25), white);
  EXPECT_TRUE(Near(At(40, 40), Pixel{0, 128, 0, 128}, 1)) << "the green pixel alone, at half opacity";
  EXPECT_TRUE(Near(At(63, 63), Pixel{0, 128, 0, 128}, 1));
  // Right of the first destination and above the second, so neither draw reaches it.
  EXPECT_EQ(At(40, 20), clear);

  // No destination: the bitmap's own size in DIPs, 96 / dpi of its pixels.
  auto dense = Bitmap(2, 2, {R, G, B, W}, 192);
  // 2 pixels * 96 / 192 = 1 DIP. On this 96 dpi target that is a single pixel, which is what
  // Covered counts below.
  EXPECT_EQ(dense->GetSize().width, 1.0f);
  target->BeginDraw();
  target->Clear();
  target->DrawBitmap(dense.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(Covered(0, 0, 64, 64), 1);
}

TEST_F(Brushes, BitmapBrushesRepeatByTheirExtendModes) {
  // Each tile is red, red, blue, blue in rows 0 to 2 and white in row 3, so a column shows the
  // mode along x and row 3 the mode along y.
  auto bitmap = Bitmap(4, 4, stripes);
  ComPtr<ID2D1BitmapBrush> brush;
  ASSERT_EQ(target->CreateBitmapBrush(bitmap.Get(),
                                      D2D1::BitmapBrushProperties(D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
                                                                  D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR),
                                      brush.GetAddressOf()),
            S_OK);
  Fill(brush.Get());
  // Every x here leaves 0 or 1 when divided by 4, a red column: 61 = 15 * 4 + 1. The blue ones in
  // the next loop leave 2 or 3.
  for (const int x : {0, 4, 20, 61}) EXPECT_EQ(At(x, 1), red) << x;
  for (const int x : {2, 7, 22, 63}) EXPECT_EQ(At(x, 1), blue) << x;
  EXPECT_EQ(At(9, 7), white);
  // 63 = 15 * 4 + 3, again the white row.
  EXPECT_EQ(At(9, 63), white);

  brush->SetExtendModeY(D2D1_EXTEND_MODE_CLAMP);  // the last row below the bitmap
  Fill(brush.Get());
  // Only y has changed: x = 21 still wraps to column 1.
  EXPECT_EQ(At(21, 1), red);
  EXPECT_EQ(At(21, 40), white);
  brush->SetExtendModeX(D2D1_EXTEND_MODE_CLAMP);  // both: the edges everywhere
  Fill(brush.Get());
  // x = 40 now stays on column 3, blue, where wrapping would have given column 0, red.
  EXPECT_EQ(At(40, 1), blue);
  EXPECT_EQ(At(40, 40), white);
  brush->SetExtendModeX(D2D1_EXTEND_MODE_MIRROR);
  brush->SetExtendModeY(D2D1_EXTEND_MODE_WRAP);
  Fill(brush.Get());
  EXPECT_EQ(At(4, 1), blue) << "mirrored: the second tile runs backwards";
  // In the mirrored tile x = 4 to 7 reads columns 3, 2, 1, 0, and from x = 8 the order is forwards
  // again, so columns 7 and 8 are both red.
  EXPECT_EQ(At(7, 1), red);
  EXPECT_EQ(At(8, 1), red);
  EXPECT_EQ(At(9, 7), white);
}

TEST_F(Brushes, AnImageBrushWrapsAlongOneAxisAndClampsAlongTheOther) {
  auto image = TextureBitmap(4, 4, stripes);
  ComPtr<ID2D1ImageBrush> brush;
  ASSERT_EQ(
      dc->CreateImageBrush(image.Get(),
                           D2D1::ImageBrushProperties(D2D1::RectF(0, 0, 4, 4), D2D1_EXTEND_MODE_WRAP,
                                                      D2D1_EXTEND_MODE_CLAMP, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR),
                           brush.GetAddressOf()),
      S_OK);
  // One image pixel covers two target pixels, so x = 5 falls at 5.5 / 2 = 2.75, in column 2.
  brush->SetTransform(D2D1::Matrix3x2F::Scale(2, 2));
  Fill(brush.Get());
  // Tiles of 8: red, red-blue edge at 4, red again at 8.
  EXPECT_EQ(At(1, 1), red);
  EXPECT_EQ(At(5, 1), blue);
  EXPECT_EQ(At(9, 1), red);
  // 61 = 7 * 8 + 5, the same place in its tile as x = 5.
  EXPECT_EQ(At(61, 1), blue);
  // Below the image (8 pixels tall once doubled) its last row goes on.
  EXPECT_EQ(At(9, 7), white);
  EXPECT_EQ(At(9, 60), white);
  // x = 13 falls in a blue column, so white here shows that the row was clamped rather than the
  // pattern repeated.
  EXPECT_EQ(At(13, 60), white);

  // Linear filtering across a clamped edge blends only with the edge itself.
  brush->SetInterpolationMode(D2D1_INTERPOLATION_MODE_LINEAR);
  // The axes change roles: now x clamps and y wraps.
  brush->SetExtendModeX(D2D1_EXTEND_MODE_CLAMP);
  brush->SetExtendModeY(D2D1_EXTEND_MODE_WRAP);
  // Without scaling, pixel centres fall on the centres of the image's pixels, so linear filtering
  // yields exact colours and the checks can ask for equality.
  brush->SetTransform(D2D1::Matrix3x2F::Identity());
  Fill(brush.Get());
  EXPECT_EQ(At(0, 1), red);
  EXPECT_EQ(At(40, 1), blue);
  EXPECT_EQ(At(40, 3), white);
  // Row 7 wraps to row 3, the white one, while x = 40 is held at the last column.
  EXPECT_EQ(At(40, 7), white);

  // A source rectangle makes the tile.
  brush->SetSourceRectangle(&static_cast<const D2D1_RECT_F&>(D2D1::RectF(2, 0, 4, 2)));
  // The rectangle (2, 0, 4, 2) holds only blue pixels. With y still wrapping from above, the two
  // by two tile must cover the whole target without gaps and without any red or white from outside
  // it.
  brush->SetExtendModeX(D2D1_EXTEND_MODE_WRAP);
  brush->SetInterpolationMode(D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  Fill(brush.Get());
  EXPECT_EQ(Covered(0, 0, 64, 64), 64 * 64);
  for (const int x : {0, 1, 30, 63}) EXPECT_EQ(At(x, 9), blue) << x;
}

TEST_F(Brushes, ABitmapOverATextureDrawsItsCurrentPixels) {
  ComPtr<ID3D11Texture2D> source;
  // Keeps the texture as well as the bitmap, so that its pixels can be replaced below without
  // touching the bitmap.
  auto image = TextureBitmap(4, 4, stripes, &source);
  EXPECT_EQ(image->GetPixelSize().height, 4u);
  ComPtr<IDXGISurface> surface;
  ASSERT_EQ(image->GetSurface(surface.GetAddressOf()), S_OK);
  target->BeginDraw();
  dc->DrawImage(image.Get(), D2D1::Point2F(10, 20), D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(10, 20), red);
  EXPECT_EQ(At(13, 20), blue);
  EXPECT_EQ(At(13, 23), white);
  // Four by four pixels and nothing else: the image is drawn at its own size from the offset.
  EXPECT_EQ(Covered(0, 0, 64, 64), 16);

  // New pixels in the texture show at the next draw.
  const std::vector<std::uint32_t> greens(16, G);
  // The null box replaces the whole texture; 16 is the row pitch, four pixels of 4 bytes.
  context->UpdateSubresource(source.Get(), 0, nullptr, greens.data(), 16, 0);
  target->BeginDraw();
  dc->DrawImage(image.Get(), D2D1::Point2F(10, 20), D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  ASSERT_EQ(target->EndDraw(), S_OK);
  // This was blue in the first drawing, and the same bitmap object was used for both.
  EXPECT_EQ(At(13, 20), green);
}

TEST_F(Brushes, DrawImageTakesARectangleAndACompositeMode) {
  auto image = TextureBitmap(4, 4, stripes);
  // Columns 2 and 3 of rows 2 and 3: a blue row above a white one. The rectangle's corner, not the
  // image's, lands on the offset, so (30, 30) shows image pixel (2, 2).
  const D2D1_RECT_F lowerRight = D2D1::RectF(2, 2, 4, 4);
  const D2D1_POINT_2F at = D2D1::Point2F(30, 30);
  auto background = Solid(D2D1::ColorF(0, 1, 0));

  target->BeginDraw();
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), background.Get());
  dc->DrawImage(image.Get(), &at, &lowerRight, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(30, 30), blue);
  EXPECT_EQ(At(31, 31), white);
  // One pixel right of the two by two piece, and the next check one pixel left of it: the rest of
  // the image must not appear.
  EXPECT_EQ(At(32, 30), green);
  EXPECT_EQ(At(29, 30), green);

  // Source copy replaces everything, transparent around the image.
  target->BeginDraw();
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), background.Get());
  dc->DrawImage(image.Get(), &at, &lowerRight, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                D2D1_COMPOSITE_MODE_SOURCE_COPY);
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(30, 30), blue);
  EXPECT_EQ(At(5, 5), clear);
  target->BeginDraw();
  // The background is filled again because the source copy before it left only the image.
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), background.Get());
  dc->DrawImage(image.Get(), &at, &lowerRight, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                D2D1_COMPOSITE_MODE_BOUNDED_SOURCE_COPY);
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(30, 30), blue);
  // The bounded copy replaces pixels only where the image lies, so the green that the plain source
  // copy removed stays here.
  EXPECT_EQ(At(5, 5), green);

  target->BeginDraw();
  // DrawImage has no result of its own, so the refused composite mode is reported by EndDraw.
  dc->DrawImage(image.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR, D2D1_COMPOSITE_MODE_MASK_INVERT);
  EXPECT_EQ(target->EndDraw(), D2DERR_UNSUPPORTED_OPERATION);
}

TEST_F(Brushes, DrawingATargetsOwnTextureOntoItself) {
  auto brush = Solid(D2D1::ColorF(1, 0, 0));
  target->BeginDraw();
  target->FillRectangle(D2D1::RectF(0, 0, 8, 8), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  ComPtr<ID2D1Bitmap1> self;
  // This bitmap and the target share one texture, so the draw below reads the pixels it is
  // writing.
  ASSERT_EQ(dc->CreateBitmapFromDxgiSurface(SurfaceOf(texture.Get()).Get(), nullptr, self.GetAddressOf()), S_OK);
  target->BeginDraw();
  // The destination is as large as the texture, so the copy is one to one and 4 pixels to the
  // right.
  target->DrawBitmap(self.Get(), D2D1::RectF(4, 0, 68, 64), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  ASSERT_EQ(target->EndDraw(), S_OK);
  // The square at x = 0 to 8 and its copy at 4 to 12 cover 12 by 8 pixels: 64 + 32 = 96. Reading
  // pixels already written would carry the red further right and raise the sum.
  EXPECT_NEAR(Ink(0, 0, 64, 64), 8 * 8 + 4 * 8, 0.5) << "read before it was written over";
}

TEST_F(Brushes, BitmapCreationRefusesBadSizesFormatsAndPitches) {
  const std::vector<std::uint32_t> pixels(16, R);
  const D2D1_BITMAP_PROPERTIES good =
      D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  // Copies the good properties and changes one thing, so that a case can fail only for the reason
  // it names.
  auto with = [&](auto change) {
    D2D1_BITMAP_PROPERTIES p = good;
    change(p);
    return p;
  };
  // One refused call: what is passed and the exact error it must give.
  struct Case {
    const char* name;
    D2D1_SIZE_U size;
    UINT32 pitch;
    D2D1_BITMAP_PROPERTIES properties;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no width", {0, 4}, 16, good, E_INVALIDARG},
      {"wider than the largest", {16384u + 1, 1}, (16384u + 1) * 4, good, E_INVALIDARG},
      {"a short pitch", {4, 4}, 15, good, E_INVALIDARG},
      {"straight alpha",
       {4, 4},
       16,
       with([](auto& p) { p.pixelFormat.alphaMode = D2D1_ALPHA_MODE_STRAIGHT; }),
       D2DERR_UNSUPPORTED_PIXEL_FORMAT},
      {"another format",
       {4, 4},
       16,
       with([](auto& p) { p.pixelFormat.format = DXGI_FORMAT_R32_FLOAT; }),
       D2DERR_UNSUPPORTED_PIXEL_FORMAT},
      {"one dpi 0", {4, 4}, 16, with([](auto& p) { p.dpiX = 0; }), E_INVALIDARG},
      {"an infinite dpi", {4, 4}, 16, with([](auto& p) { p.dpiY = INFINITY; }), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // A value that is not null and is never followed, so the check below shows that the failing
    // call itself cleared the result.
    ID2D1Bitmap* out = reinterpret_cast<ID2D1Bitmap*>(1);
    // The pixels hold only 64 bytes, so the case that is one pixel too wide depends on its size
    // being refused before any pixel is read.
    EXPECT_EQ(target->CreateBitmap(c.size, pixels.data(), c.pitch, &c.properties, &out), c.expected) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  EXPECT_EQ(target->GetMaximumBitmapSize(), 16384u);

  auto bitmap = Bitmap(4, 4, pixels);
  // The right edge, 5, lies beyond the width of 4, and the copy is refused instead of being cut to
  // fit.
  const D2D1_RECT_U outside = D2D1::RectU(2, 2, 5, 4);
  EXPECT_EQ(bitmap->CopyFromMemory(&outside, pixels.data(), 16), E_INVALIDARG);
  const D2D1_RECT_U corner = D2D1::RectU(3, 3, 4, 4);
  const std::uint32_t one = B;
  // A single pixel with a pitch of 4 replaces (3, 3); its neighbour (2, 3) must stay red.
  EXPECT_EQ(bitmap->CopyFromMemory(&corner, &one, 4), S_OK);
  target->BeginDraw();
  target->DrawBitmap(bitmap.Get(), D2D1::RectF(0, 0, 4, 4), 1, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(3, 3), blue);
  EXPECT_EQ(At(2, 3), red);

  // Made by hand because MakeTexture always uses the BGRA format. Apart from the format it is an
  // ordinary texture, so only that can be refused.
  const D3D11_TEXTURE2D_DESC desc{
      4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  ComPtr<ID3D11Texture2D> rgba;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, rgba.GetAddressOf()), S_OK);
  ID2D1Bitmap1* out = nullptr;
  EXPECT_EQ(dc->CreateBitmapFromDxgiSurface(SurfaceOf(rgba.Get()).Get(), nullptr, &out),
            D2DERR_UNSUPPORTED_PIXEL_FORMAT);
  EXPECT_EQ(dc->CreateBitmapFromDxgiSurface(nullptr, nullptr, &out), E_INVALIDARG);
}

}  // namespace
