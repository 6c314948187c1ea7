/*
 * Passes scripts' drawing calls on to a Direct2D device context and tracks, per thread, which
 * contexts are still being drawn on. Begin adds a context to that list, Finish takes it off, and
 * EndUnfinishedDrawings ends whatever is left. Fills, strokes, clips and clears belong between
 * Begin and Finish. A Draw2DTransformContext is a copy working on the same device context, so its
 * matrix also governs what the original Context draws until it is put back.
 */
#include "graphics/draw2d/Draw2DContext.h"
#include <algorithm>
#include <iostream>
#include <vector>
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "graphics/components/RenderComponent.h"
#include "graphics/draw2d/Draw2DBrushes.h"
#include "graphics/draw2d/Draw2DFonts.h"
#include "graphics/draw2d/Draw2DGeometry.h"
#include "graphics/draw2d/Draw2DValues.h"

namespace {

// Device contexts a Context began drawing on and has not finished, on this
// thread (drawing begins and ends on one thread).
thread_local std::vector<ComPtr<ID2D1DeviceContext>> unfinished;

// Keeps one entry per device context: two Begin calls on the same one, even from different
// Contexts, lead to a single EndDraw in EndUnfinishedDrawings.
void Opened(ID2D1DeviceContext* context) {
  for (const auto& open : unfinished) {
    if (open.Get() == context) return;
  }
  unfinished.emplace_back(context);
}

void Closed(ID2D1DeviceContext* context) {
  std::erase_if(unfinished, [context](const ComPtr<ID2D1DeviceContext>& open) { return open.Get() == context; });
}

}  // namespace

int EndUnfinishedDrawings() {
  // The list is emptied before any drawing is ended, and the local vector holds the contexts until
  // the function returns. The clear is needed because a moved-from vector has no guaranteed
  // content.
  const std::vector<ComPtr<ID2D1DeviceContext>> due = std::move(unfinished);
  unfinished.clear();
  for (const auto& context : due) {
    // A failure only goes into the warning, so the remaining drawings are still ended; failed ones
    // count in the result too.
    const HRESULT result = context->EndDraw();
    std::cerr << "[WARNING] A draw2d Context began drawing and was not finished; its drawing was ended"
              << (FAILED(result) ? " with an error: " + std::string(HRESULTException(result).what()) : std::string())
              << std::endl;
  }
  return static_cast<int>(due.size());
}

Draw2DContext::Draw2DContext(const Draw2DRenderTarget& target) {
  if (!target.Valid()) throw Exception("A draw2d Context needs a valid render target");
  ComPtr<ID2D1DeviceContext> deviceContext;
  // A plain render target is not enough: image brushes and bitmaps over DXGI surfaces are made by
  // ID2D1DeviceContext.
  if (FAILED(target.Get()->QueryInterface(uuid_of<ID2D1DeviceContext>(),
                                          reinterpret_cast<void**>(deviceContext.GetAddressOf()))))
    throw Exception("A draw2d Context needs a render target that is a Direct2D device context");
  ComPtr<ID2D1Factory> factory;
  deviceContext->GetFactory(factory.GetAddressOf());
  ComPtr<IDWriteFactory> textFactory;
  ThrowIfFailed(rendercomponent::RequireRenderSystem("A draw2d Context")->GetTextFactory(textFactory.GetAddressOf()));
  deviceContext_ = std::move(deviceContext);
  factory_ = std::move(factory);
  textFactory_ = std::move(textFactory);
}

void Draw2DContext::Begin() {
  // BeginDraw reports nothing; errors in the drawing calls surface at EndDraw, and so in Finish.
  deviceContext_->BeginDraw();
  Opened(deviceContext_.Get());
}

void Draw2DContext::Finish() {
  // Taken off the list first: EndDraw may fail and throw, and the context would then be ended a
  // second time by EndUnfinishedDrawings.
  Closed(deviceContext_.Get());
  ThrowIfFailed(deviceContext_->EndDraw());
}

// Without a colour, Direct2D clears to transparent black.
void Draw2DContext::Clear() { deviceContext_->Clear(nullptr); }
void Draw2DContext::Clear(const D2D1_COLOR_F& color) { deviceContext_->Clear(&color); }

void Draw2DContext::Fill(const Draw2DBrush& brush, const D2D_RECT_F& rect) {
  deviceContext_->FillRectangle(&rect, brush.Get());
}
void Draw2DContext::Fill(const Draw2DBrush& brush, const D2D1_ROUNDED_RECT& rect) {
  deviceContext_->FillRoundedRectangle(&rect, brush.Get());
}
void Draw2DContext::Fill(const Draw2DBrush& brush, const D2D1_ELLIPSE& ellipse) {
  deviceContext_->FillEllipse(&ellipse, brush.Get());
}
void Draw2DContext::Fill(const Draw2DBrush& brush, const Draw2DGeometry& geometry) {
  deviceContext_->FillGeometry(geometry.Require(), brush.Get(), nullptr);
}

void Draw2DContext::Draw(const Draw2DBrush& brush, const D2D_RECT_F& rect, float width) {
  // The null stroke style means a solid line. Strokes are centred on the outline, so a width of 4
  // reaches 2 units to each side.
  deviceContext_->DrawRectangle(&rect, brush.Get(), width, nullptr);
}
void Draw2DContext::Draw(const Draw2DBrush& brush, const D2D1_ROUNDED_RECT& rect, float width) {
  deviceContext_->DrawRoundedRectangle(&rect, brush.Get(), width, nullptr);
}
void Draw2DContext::Draw(const Draw2DBrush& brush, const D2D1_ELLIPSE& ellipse, float width) {
  deviceContext_->DrawEllipse(&ellipse, brush.Get(), width, nullptr);
}
void Draw2DContext::Draw(const Draw2DBrush& brush, const Draw2DGeometry& geometry, float width) {
  deviceContext_->DrawGeometry(geometry.Require(), brush.Get(), width, nullptr);
}

void Draw2DContext::Draw(const Draw2DBrush& brush, const Draw2DFont& font, const std::string& text,
                         const D2D_RECT_F& box) {
  const std::u16string wide = Utf8ToWide(text);
  // The length is in UTF-16 units, so it has to come from the converted string: "é" is two bytes
  // in UTF-8 but one unit here.
  deviceContext_->DrawText(wide.c_str(), static_cast<UINT32>(wide.size()), font.Get(), &box, brush.Get(),
                           draw2d::TextDrawOptions(D2D1_DRAW_TEXT_OPTIONS_CLIP), DWRITE_MEASURING_MODE_NATURAL);
}

void Draw2DContext::Draw(Draw2DImage& image, const D2D_RECT_F& destination) {
  ID2D1Bitmap1* const bitmap = image.BitmapFor(deviceContext_.Get());
  // The null source rectangle stretches the whole bitmap over the destination. The image's source
  // rectangle, extend modes, interpolation and transform play no part here; they matter to image
  // brushes.
  deviceContext_->DrawBitmap(bitmap, &destination, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
}

void Draw2DContext::PushClip(const D2D_RECT_F& rect) {
  // Clips nest, and each push needs its own PopClip before Finish, or EndDraw reports an error.
  deviceContext_->PushAxisAlignedClip(&rect, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
}
void Draw2DContext::PopClip() { deviceContext_->PopAxisAlignedClip(); }

Draw2DBrushFactory Draw2DContext::Brushes() const { return Draw2DBrushFactory(deviceContext_.Com()); }
Draw2DFontFactory Draw2DContext::Fonts() const {
  // Made as by its own constructor first, so a failing render system still
  // throws here.
  (void)Draw2DFontFactory();
  return Draw2DFontFactory(textFactory_.Com());
}
Draw2DGeometryFactory Draw2DContext::Geometry() const { return Draw2DGeometryFactory(factory_.Com()); }
Draw2DTransformContext Draw2DContext::Transform() const { return Draw2DTransformContext(*this); }

Draw2DTransformContext::Draw2DTransformContext(const Draw2DContext& context) : Draw2DContext(context) {
  // Records the matrix in force now. Nested transform contexts should therefore finish in reverse
  // order, each restoring what the one before it had set.
  deviceContext_->GetTransform(&savedTransform_);
}

// Does not call the base version: the drawing stays open and listed until a plain Context finishes
// it.
void Draw2DTransformContext::Finish() { deviceContext_->SetTransform(&savedTransform_); }

D2D_MATRIX_3X2_F Draw2DTransformContext::GetMatrix() const {
  D2D_MATRIX_3X2_F matrix;
  deviceContext_->GetTransform(&matrix);
  return matrix;
}

void Draw2DTransformContext::SetMatrix(const D2D_MATRIX_3X2_F& matrix) { deviceContext_->SetTransform(&matrix); }

void Draw2DTransformContext::Append(const D2D1::Matrix3x2F& matrix) {
  // Direct2D multiplies row vectors, so the right-hand matrix acts last. Translating by (10, 0)
  // and then scaling by 2 takes (1, 0) to (11, 0) and then (22, 0); the other order gives (12, 0).
  const D2D1::Matrix3x2F product = GetMatrix() * matrix;
  deviceContext_->SetTransform(&product);
}

void Draw2DTransformContext::Scale(float s) { Scale(D2D1::SizeF(s, s), D2D1::Point2F()); }
// The centre stays where it is: scaling by 2 about (10, 10) moves (12, 10) to (14, 10).
void Draw2DTransformContext::Scale(float s, const D2D_POINT_2F& center) { Scale(D2D1::SizeF(s, s), center); }
void Draw2DTransformContext::Scale(const D2D_SIZE_F& size) { Scale(size, D2D1::Point2F()); }
void Draw2DTransformContext::Scale(const D2D_SIZE_F& size, const D2D_POINT_2F& center) {
  Append(D2D1::Matrix3x2F::Scale(size, center));
}
void Draw2DTransformContext::Translate(const D2D_SIZE_F& offset) { Append(D2D1::Matrix3x2F::Translation(offset)); }
