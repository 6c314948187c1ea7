// The DXGI-surface target: creation, sizes and DPI, clearing, clips, layers,
// transforms and the errors EndDraw reports.
#include <atomic>
#include <chrono>
#include <thread>
#include "D2DTestSupport.h"

namespace {

using namespace d2dtest;
using Target = TargetTest;

// Checks the render target over a DXGI surface through its pixels, its properties and the result
// of EndDraw. A test makes a target of the size and dpi it needs, draws between BeginDraw and
// EndDraw, and then reads the texture. Transforms persist from one drawing to the next, so tests
// that draw twice set them back. Drawing calls return nothing: the first error is kept with its
// tags until EndDraw reports it, after which the next drawing starts afresh. BeginDraw also takes
// the factory's lock, which is held until EndDraw.
TEST_F(Target, SizesFollowTheDpiOfEachAxis) {
  MakeTarget(200, 100, 192, 96);
  FLOAT dpiX = 0, dpiY = 0;
  target->GetDpi(&dpiX, &dpiY);
  EXPECT_EQ(dpiX, 192);
  EXPECT_EQ(dpiY, 96);
  // Sizes in DIPs are pixels * 96 / dpi: 200 * 96 / 192 = 100 across and 100 * 96 / 96 = 100 down.
  // The pixel size is not affected.
  EXPECT_EQ(target->GetSize().width, 100);
  EXPECT_EQ(target->GetSize().height, 100);
  EXPECT_EQ(target->GetPixelSize().width, 200u);
  EXPECT_EQ(target->GetPixelSize().height, 100u);
  // MakeTarget asks for an unknown format, so the one reported here comes from the surface.
  EXPECT_EQ(target->GetPixelFormat().format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(target->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_PREMULTIPLIED);

  // Zero stands for the default only when both axes are zero; zero on one axis alone is refused,
  // as the creation test shows.
  MakeTarget(64, 32, 0, 0);  // 0, 0: 96
  target->GetDpi(&dpiX, &dpiY);
  EXPECT_EQ(dpiX, 96);
  EXPECT_EQ(target->GetSize().width, 64);
}

TEST_F(Target, AtDpi192ARectangleOfDipsCoversTwiceThePixels) {
  MakeTarget(200, 100, 192, 192);
  auto brush = Solid(D2D1::ColorF(1, 0, 0));
  target->BeginDraw();
  target->FillRectangle(D2D1::RectF(0, 0, 50, 25), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  // 50 by 25 DIPs at two pixels each. The right and bottom edges are exclusive, so (99, 49) is the
  // last pixel painted.
  EXPECT_EQ(Covered(0, 0, 200, 100), 100 * 50);
  EXPECT_EQ(At(0, 0), red);
  EXPECT_EQ(At(99, 49), red);
  EXPECT_EQ(At(100, 49), clear);
  EXPECT_EQ(At(99, 50), clear);
}

TEST_F(Target, ClearWithAndWithoutColour) {
  MakeTarget(16, 16);
  target->BeginDraw();
  target->Clear(D2D1::ColorF(1, 0, 0, 0.5f));
  ASSERT_EQ(target->EndDraw(), S_OK);
  // Premultiplied: half the red at half the alpha.
  EXPECT_TRUE(Near(At(0, 0), Pixel{0, 0, 128, 128}, 1)) << At(0, 0);
  EXPECT_TRUE(Near(At(15, 15), Pixel{0, 0, 128, 128}, 1));

  // Draws over the half red left by the first drawing. Clear without a colour replaces it with
  // transparent black and does not blend.
  target->BeginDraw();
  target->Clear();
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(Covered(0, 0, 16, 16), 0);
}

TEST_F(Target, ClearIgnoresTheTransformButNotTheClip) {
  MakeTarget(40, 40);
  target->BeginDraw();
  // If the transform applied, the clear would reach only the 4 by 4 pixels from (30, 30) to (34,
  // 34).
  target->SetTransform(D2D1::Matrix3x2F::Scale(0.1f, 0.1f) * D2D1::Matrix3x2F::Translation(30, 30));
  target->Clear(D2D1::ColorF(0, 0, 1));
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(Covered(0, 0, 40, 40), 40 * 40);

  target->BeginDraw();
  // The transform outlives EndDraw, and unlike Clear, a clip rectangle is subject to it when
  // pushed.
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->Clear();
  target->PushAxisAlignedClip(D2D1::RectF(10, 10, 20, 30), D2D1_ANTIALIAS_MODE_ALIASED);
  target->Clear(D2D1::ColorF(0, 1, 0));
  target->PopAxisAlignedClip();
  ASSERT_EQ(target->EndDraw(), S_OK);
  // The first Clear ran before the push and emptied the whole target; the green one is held to the
  // clip, 10 wide and 20 high.
  EXPECT_EQ(Covered(0, 0, 40, 40), 10 * 20);
  EXPECT_EQ(At(10, 10), green);
  EXPECT_EQ(At(19, 29), green);
  EXPECT_EQ(At(20, 10), clear);
}

TEST_F(Target, ClipsNestAndTakeTheBoundsOfATurnedRectangle) {
  MakeTarget(64, 64);
  auto brush = Solid(D2D1::ColorF(1, 0, 0));
  target->BeginDraw();
  target->PushAxisAlignedClip(D2D1::RectF(0, 0, 32, 64), D2D1_ANTIALIAS_MODE_ALIASED);
  // Nested clips intersect: what is left is x from 16 to 32 and y from 16 to 48, that is 16 * 32
  // pixels.
  target->PushAxisAlignedClip(D2D1::RectF(16, 16, 48, 48), D2D1_ANTIALIAS_MODE_ALIASED);
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), brush.Get());
  target->PopAxisAlignedClip();
  target->FillRectangle(D2D1::RectF(0, 0, 8, 8), brush.Get());  // only the outer clip now
  target->PopAxisAlignedClip();
  ASSERT_EQ(target->EndDraw(), S_OK);
  // The 8 by 8 square lies outside the inner clip, so it counts only because popping that clip
  // brought the outer one back.
  EXPECT_EQ(Covered(0, 0, 64, 64), 16 * 32 + 8 * 8);
  EXPECT_EQ(At(16, 16), red);
  EXPECT_EQ(At(32, 16), clear);

  // Turned by 45° about (32, 32), the square (24, 24, 40, 40) has a bounding
  // box of about 22.6 pixels on each side.
  target->BeginDraw();
  target->Clear();
  target->SetTransform(D2D1::Matrix3x2F::Rotation(45, D2D1::Point2F(32, 32)));
  target->PushAxisAlignedClip(D2D1::RectF(24, 24, 40, 40), D2D1_ANTIALIAS_MODE_ALIASED);
  // The clip was fixed in target space when it was pushed. Changing the transform now affects the
  // fill but leaves the clip's box as it is.
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), brush.Get());
  target->PopAxisAlignedClip();
  ASSERT_EQ(target->EndDraw(), S_OK);
  int x0, y0, x1, y1;
  ASSERT_TRUE(InkBox(&x0, &y0, &x1, &y1));
  // Half the diagonal is 8 * √2 = 11.3, so the box runs from 20.7 to 43.3. Aliased edges round to
  // whole pixels, 21 and 43.
  EXPECT_EQ(x0, 21);
  EXPECT_EQ(x1, 43);
  // All 22 * 22 = 484 pixels are filled, where the turned square itself has an area of only 256.
  EXPECT_EQ(Covered(0, 0, 64, 64), (x1 - x0) * (y1 - y0)) << "a box, not a diamond";
}

TEST_F(Target, TransformsMoveScaleAndTurnWhatIsDrawn) {
  MakeTarget(64, 64);
  auto brush = Solid(D2D1::ColorF(0, 0, 1));
  // The left matrix applies first, so the move is doubled as well: _31 = 10 * 2 = 20. In the other
  // order it would be 10.
  const D2D1::Matrix3x2F m = D2D1::Matrix3x2F::Translation(10, 0) * D2D1::Matrix3x2F::Scale(2, 2);
  target->SetTransform(m);  // outside drawing too
  D2D1_MATRIX_3X2_F back;
  target->GetTransform(&back);
  EXPECT_EQ(back._31, 20);
  // BeginDraw must keep the transform set before it; nothing sets it again before the fill.
  target->BeginDraw();
  target->FillRectangle(D2D1::RectF(0, 0, 4, 4), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  // (0, 0)-(4, 4) moved by 10 then doubled: (20, 0)-(28, 8).
  int x0, y0, x1, y1;
  ASSERT_TRUE(InkBox(&x0, &y0, &x1, &y1));
  EXPECT_EQ(x0, 20);
  EXPECT_EQ(x1, 28);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(y1, 8);

  // A singular transform draws nothing and is no error.
  target->BeginDraw();
  target->Clear();
  // Scaling x by 0 flattens the rectangle to a line and leaves the matrix without an inverse.
  target->SetTransform(D2D1::Matrix3x2F::Scale(0, 1));
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), brush.Get());
  EXPECT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(Covered(0, 0, 64, 64), 0);
}

TEST_F(Target, LayersApplyOpacityBoundsAndMasks) {
  MakeTarget(64, 64);
  auto brush = Solid(D2D1::ColorF(1, 0, 0));
  ComPtr<ID2D1EllipseGeometry> mask;
  ASSERT_EQ(factory->CreateEllipseGeometry(D2D1::Ellipse(D2D1::Point2F(32, 32), 16, 16), mask.GetAddressOf()), S_OK);
  ComPtr<ID2D1Layer> layer;
  ASSERT_EQ(target->CreateLayer(layer.GetAddressOf()), S_OK);

  target->BeginDraw();
  // Content bounds hold the layer to the upper half, and its opacity turns solid red into half red
  // at half alpha, 128 each.
  target->PushLayer(D2D1::LayerParameters(D2D1::RectF(0, 0, 64, 32), nullptr, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                                          D2D1::IdentityMatrix(), 0.5f),
                    layer.Get());
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), brush.Get());
  target->PopLayer();
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_TRUE(Near(At(5, 5), Pixel{0, 0, 128, 128}, 1)) << At(5, 5);
  EXPECT_EQ(At(5, 40), clear) << "outside the content bounds";

  target->BeginDraw();
  target->Clear();
  // Infinite bounds leave the mask as the only limit. The null layer shows that one need not be
  // created by the caller.
  target->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), mask.Get()), nullptr);
  target->FillRectangle(D2D1::RectF(0, 0, 64, 64), brush.Get());
  target->PopLayer();
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(32, 32), red);
  EXPECT_EQ(At(2, 2), clear) << "outside the mask";
  // Ink adds up alpha, so the partly covered pixels on the circle's edge count by their share and
  // the sum comes close to the area, about 804. Counting covered pixels would give too much.
  EXPECT_NEAR(Ink(0, 0, 64, 64), 3.14159 * 16 * 16, 4);
}

TEST_F(Target, LayerThroughAnOpacityBrush) {
  MakeTarget(32, 8);
  // Both stops are black and differ only in alpha, which is the part an opacity brush contributes.
  const D2D1_GRADIENT_STOP stops[] = {{0, D2D1::ColorF(0, 0, 0, 0)}, {1, D2D1::ColorF(0, 0, 0, 1)}};
  ComPtr<ID2D1GradientStopCollection> collection;
  ASSERT_EQ(target->CreateGradientStopCollection(stops, 2, collection.GetAddressOf()), S_OK);
  ComPtr<ID2D1LinearGradientBrush> fade;
  ASSERT_EQ(
      target->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(D2D1::Point2F(0, 0), D2D1::Point2F(32, 0)),
                                        collection.Get(), fade.GetAddressOf()),
      S_OK);
  auto brush = Solid(D2D1::ColorF(0, 0, 1));
  target->BeginDraw();
  target->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), nullptr, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                                          D2D1::IdentityMatrix(), 1.0f, fade.Get()),
                    nullptr);
  target->FillRectangle(D2D1::RectF(0, 0, 32, 8), brush.Get());
  target->PopLayer();
  ASSERT_EQ(target->EndDraw(), S_OK);
  // Taken at pixel centres, the alphas are 0.5 / 32 * 255 = 4, 16.5 / 32 * 255 = 131 and 31.5 / 32
  // * 255 = 251.
  EXPECT_LT(At(0, 4).a, 10);
  EXPECT_NEAR(At(16, 4).a, 132, 6);
  EXPECT_GT(At(31, 4).a, 245);
}

TEST_F(Target, EndDrawWithoutBeginDrawIsTheWrongState) {
  MakeTarget(8, 8);
  EXPECT_EQ(target->EndDraw(), D2DERR_WRONG_STATE);
  target->BeginDraw();
  EXPECT_EQ(target->EndDraw(), S_OK);
  // The EndDraw before it closed the drawing, so a second one has nothing to end.
  EXPECT_EQ(target->EndDraw(), D2DERR_WRONG_STATE);
}

TEST_F(Target, EndDrawReportsTheFirstErrorWithItsTags) {
  MakeTarget(8, 8);
  ComPtr<ID2D1PathGeometry> open;
  ComPtr<ID2D1GeometrySink> sink;
  ASSERT_EQ(factory->CreatePathGeometry(open.GetAddressOf()), S_OK);
  // The sink stays open for the whole test, which keeps the geometry unfinished for the case that
  // fills it.
  ASSERT_EQ(open->Open(sink.GetAddressOf()), S_OK);
  auto brush = Solid(D2D1::ColorF(1, 0, 0));

  // One mistake made inside a drawing, with the error that EndDraw must return for it.
  struct Case {
    const char* name;
    std::function<void()> draw;
    HRESULT expected;
    bool foundAtEnd = false;  // EndDraw finds it, with the tags then
  };
  const Case cases[] = {
      {"a clip left pushed", [&] { target->PushAxisAlignedClip(D2D1::RectF(0, 0, 4, 4), D2D1_ANTIALIAS_MODE_ALIASED); },
       D2DERR_PUSH_POP_UNBALANCED, true},
      {"a layer left pushed", [&] { target->PushLayer(D2D1::LayerParameters(), nullptr); }, D2DERR_PUSH_POP_UNBALANCED,
       true},
      {"a pop with nothing pushed", [&] { target->PopAxisAlignedClip(); }, D2DERR_POP_CALL_DID_NOT_MATCH_PUSH},
      {"a layer popped as a clip",
       [&] {
         target->PushLayer(D2D1::LayerParameters(), nullptr);
         target->PopAxisAlignedClip();
         // Gives the pushed layer its proper pop, so the mismatch is the mistake under test and
         // not a layer left behind.
         target->PopLayer();
       },
       D2DERR_POP_CALL_DID_NOT_MATCH_PUSH},
      {"a path still open", [&] { target->FillGeometry(open.Get(), brush.Get()); }, D2DERR_WRONG_STATE},
      {"a second BeginDraw", [&] { target->BeginDraw(); }, D2DERR_WRONG_STATE},
      {"no brush", [&] { target->FillRectangle(D2D1::RectF(0, 0, 1, 1), nullptr); }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    target->SetTags(0, 0);
    target->BeginDraw();
    // These are the tags in force when the mistake is made, and EndDraw must hand them back.
    target->SetTags(7, 9);
    c.draw();
    // Adds a second error under other tags. In the last case both errors have the same code, so
    // only the tags tell which one was kept. Errors that EndDraw itself finds are left out,
    // because the extra one would then come first.
    if (!c.foundAtEnd) {
      target->SetTags(1, 1);
      target->FillRectangle(D2D1::RectF(0, 0, 1, 1), nullptr);  // a later error does not replace it
      target->SetTags(7, 9);
    }
    D2D1_TAG t1 = 0, t2 = 0;
    EXPECT_EQ(target->EndDraw(&t1, &t2), c.expected) << c.name;
    EXPECT_EQ(t1, 7u) << c.name;
    EXPECT_EQ(t2, 9u) << c.name;
    // The next drawing starts clean.
    target->BeginDraw();
    // Success also shows that a clip or layer left pushed is not carried over. The tags come back
    // as 0 although 7 and 9 were the last set, since there is no error to point at.
    EXPECT_EQ(target->EndDraw(&t1, &t2), S_OK) << c.name;
    EXPECT_EQ(t1, 0u);
  }
}

TEST_F(Target, DrawingOutsideBeginDrawDrawsNothingAndFailsTheNextEndDraw) {
  MakeTarget(8, 8);
  auto brush = Solid(D2D1::ColorF(1, 0, 0));
  target->FillRectangle(D2D1::RectF(0, 0, 8, 8), brush.Get());
  target->Clear(D2D1::ColorF(1, 0, 0));
  // Neither the fill nor the clear touched the texture, as no drawing had begun.
  EXPECT_EQ(Covered(0, 0, 8, 8), 0);
  target->BeginDraw();
  // The empty drawing receives the error stored by the earlier calls. Reporting it clears it, so
  // the drawing after this one succeeds.
  EXPECT_EQ(target->EndDraw(), D2DERR_WRONG_STATE);
  target->BeginDraw();
  EXPECT_EQ(target->EndDraw(), S_OK);
}

TEST_F(Target, CreationRefusesWhatCannotBeDrawnInto) {
  const D2D1_RENDER_TARGET_PROPERTIES good = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED));
  // Changes one field of a good set, so each refusal has a single cause.
  auto properties = [&](auto change) {
    D2D1_RENDER_TARGET_PROPERTIES p = good;
    change(p);
    return p;
  };
  const auto drawable = MakeTexture(8, 8);
  // Has the same size and format as drawable and lacks only the render target binding.
  const auto notTarget = MakeTexture(8, 8, D3D11_BIND_SHADER_RESOURCE);
  struct Case {
    const char* name;
    ID3D11Texture2D* texture;
    D2D1_RENDER_TARGET_PROPERTIES properties;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a texture not bound as target", notTarget.Get(), good, E_INVALIDARG},
      {"a negative dpi", drawable.Get(), properties([](auto& p) { p.dpiX = -96, p.dpiY = 96; }), E_INVALIDARG},
      {"one dpi 0", drawable.Get(), properties([](auto& p) { p.dpiX = 0, p.dpiY = 96; }), E_INVALIDARG},
      {"a NaN dpi", drawable.Get(), properties([](auto& p) { p.dpiX = p.dpiY = NAN; }), E_INVALIDARG},
      {"straight alpha", drawable.Get(),
       properties([](auto& p) { p.pixelFormat.alphaMode = D2D1_ALPHA_MODE_STRAIGHT; }),
       D2DERR_UNSUPPORTED_PIXEL_FORMAT},
      {"another format", drawable.Get(), properties([](auto& p) { p.pixelFormat.format = DXGI_FORMAT_R8G8B8A8_UNORM; }),
       D2DERR_UNSUPPORTED_PIXEL_FORMAT},
      {"an unknown type", drawable.Get(), properties([](auto& p) { p.type = static_cast<D2D1_RENDER_TARGET_TYPE>(7); }),
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // A non-null marker that is never followed; finding null afterwards shows that the failing
    // call cleared it.
    ID2D1RenderTarget* out = reinterpret_cast<ID2D1RenderTarget*>(1);
    EXPECT_EQ(factory->CreateDxgiSurfaceRenderTarget(SurfaceOf(c.texture).Get(), &c.properties, &out), c.expected)
        << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  ID2D1RenderTarget* out = nullptr;
  EXPECT_EQ(factory->CreateDxgiSurfaceRenderTarget(nullptr, &good, &out), E_INVALIDARG);
  EXPECT_EQ(factory->CreateDxgiSurfaceRenderTarget(SurfaceOf(drawable.Get()).Get(), &good, nullptr), E_POINTER);

  // A device made without BGRA support cannot be drawn on.
  ComPtr<ID3D11Device> plain;
  // The flags are 0 here, where the fixture's device asks for BGRA support.
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              plain.GetAddressOf(), nullptr, nullptr),
            S_OK);
  // Built by hand because MakeTexture uses the fixture's device. It may be bound as a render
  // target and has the usual format, so the device is the only difference.
  const D3D11_TEXTURE2D_DESC desc{
      8, 8, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
  ComPtr<ID3D11Texture2D> onPlain;
  ASSERT_EQ(plain->CreateTexture2D(&desc, nullptr, onPlain.GetAddressOf()), S_OK);
  EXPECT_EQ(factory->CreateDxgiSurfaceRenderTarget(SurfaceOf(onPlain.Get()).Get(), &good, &out), E_INVALIDARG);
}

TEST_F(Target, AnswersTheDeviceContextAndItsFactory) {
  MakeTarget(8, 8);
  ComPtr<ID2D1Factory> owner;
  dc->GetFactory(owner.GetAddressOf());
  EXPECT_EQ(owner.Get(), static_cast<ID2D1Factory*>(factory.Get()));
  ComPtr<ID2D1RenderTarget> back;
  ASSERT_EQ(dc.As(&back), S_OK);
  // The render target and the device context are two interfaces of one object, so the way back
  // ends at the same pointer.
  EXPECT_EQ(back.Get(), target.Get());
  ComPtr<ID2D1Bitmap> notABitmap;
  EXPECT_EQ(target.As(&notABitmap), E_NOINTERFACE);
}

TEST_F(Target, DrawingHoldsTheFactoryLockAndTheTexture) {
  MakeTarget(8, 8);
  ComPtr<ID2D1Multithread> lock;
  ASSERT_EQ(factory.As(&lock), S_OK);
  target->BeginDraw();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    lock->Enter();
    entered = true;
    lock->Leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered) << "the lock is held from BeginDraw";
  // The drawing thread itself may enter it again.
  lock->Enter();
  // Undoes only the nested entry; the one taken by BeginDraw remains until EndDraw.
  lock->Leave();
  // Has to come before the join, because the other thread can finish only once the lock is free.
  EXPECT_EQ(target->EndDraw(), S_OK);
  other.join();
  EXPECT_TRUE(entered);
}

TEST_F(Target, PixelsOfTheTextureAreKeptOutsideTheDrawing) {
  std::vector<std::uint32_t> start(16 * 16, 0xFF00FF00u);  // opaque green
  // MakeTarget would start from a texture without given pixels, so the texture and target are made
  // here. The device context member is not set on this path.
  texture = MakeTexture(16, 16, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, start.data());
  ASSERT_EQ(factory->CreateDxgiSurfaceRenderTarget(
                SurfaceOf(texture.Get()).Get(),
                D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                             D2D1::PixelFormat(DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                target.GetAddressOf()),
            S_OK);
  auto brush = Solid(D2D1::ColorF(1, 0, 0, 0.5f));
  target->BeginDraw();
  // Covers only the left half and clears nothing first, so the right half must keep its starting
  // green.
  target->FillRectangle(D2D1::RectF(0, 0, 8, 16), brush.Get());
  ASSERT_EQ(target->EndDraw(), S_OK);
  EXPECT_EQ(At(12, 4), green);
  // Source over adds the premultiplied source to what remains of the pixel below: red 0.5, green 1
  // * (1 - 0.5) = 0.5, alpha 0.5 + 0.5 = 1.
  EXPECT_TRUE(Near(At(4, 4), Pixel{0, 128, 128, 255}, 1)) << "half red over green: " << At(4, 4);
}

}  // namespace
