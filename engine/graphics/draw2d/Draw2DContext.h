#pragma once
// Drawing into a Direct2D render target from Lua: a Context brackets the
// drawing with "begin" and "finish"; a TransformContext remembers the
// transform in force when it was made and puts it back on "finish".
#include <string>
#include "d2d/D2D1Helper.h"
#include "foundation/Export.h"
#include "graphics/draw2d/GameThreadPtr.h"

class Draw2DBrush;
class Draw2DBrushFactory;
class Draw2DFont;
class Draw2DFontFactory;
class Draw2DGeometry;
class Draw2DGeometryFactory;
class Draw2DImage;
class Draw2DTransformContext;

// A render target handed out to scripts (a surface's), possibly none.
class QUORVEL_EXPORT Draw2DRenderTarget {
 public:
  Draw2DRenderTarget() = default;
  explicit Draw2DRenderTarget(ComPtr<ID2D1RenderTarget> target) : target_(std::move(target)) {}

  bool Valid() const { return static_cast<bool>(target_); }
  ID2D1RenderTarget* Get() const { return target_.Get(); }

 private:
  GameThreadPtr<ID2D1RenderTarget> target_;
};

class QUORVEL_EXPORT Draw2DContext {
 public:
  // Throws Exception for a target that holds nothing or is not a device
  // context, and when there is no render system to take the text factory
  // from; HRESULTException when the render system refuses it.
  explicit Draw2DContext(const Draw2DRenderTarget& target);
  virtual ~Draw2DContext() = default;

  void Begin();
  // Ends the drawing; the drawing's failure throws HRESULTException.
  virtual void Finish();

  void Clear();
  void Clear(const D2D1_COLOR_F& color);
  void Fill(const Draw2DBrush& brush, const D2D_RECT_F& rect);
  void Fill(const Draw2DBrush& brush, const D2D1_ROUNDED_RECT& rect);
  void Fill(const Draw2DBrush& brush, const D2D1_ELLIPSE& ellipse);
  void Fill(const Draw2DBrush& brush, const Draw2DGeometry& geometry);
  void Draw(const Draw2DBrush& brush, const D2D_RECT_F& rect, float width);
  void Draw(const Draw2DBrush& brush, const D2D1_ROUNDED_RECT& rect, float width);
  void Draw(const Draw2DBrush& brush, const D2D1_ELLIPSE& ellipse, float width);
  void Draw(const Draw2DBrush& brush, const Draw2DGeometry& geometry, float width);
  void Draw(const Draw2DBrush& brush, const Draw2DFont& font, const std::string& text, const D2D_RECT_F& box);
  void Draw(Draw2DImage& image, const D2D_RECT_F& destination);
  void PushClip(const D2D_RECT_F& rect);
  void PopClip();

  Draw2DBrushFactory Brushes() const;
  Draw2DFontFactory Fonts() const;
  Draw2DGeometryFactory Geometry() const;
  Draw2DTransformContext Transform() const;

  ID2D1DeviceContext* DeviceContext() const { return deviceContext_.Get(); }

 protected:
  GameThreadPtr<IDWriteFactory> textFactory_;
  GameThreadPtr<ID2D1Factory> factory_;
  GameThreadPtr<ID2D1DeviceContext> deviceContext_;
};

class QUORVEL_EXPORT Draw2DTransformContext : public Draw2DContext {
 public:
  explicit Draw2DTransformContext(const Draw2DContext& context);

  // Puts back the transform recorded at creation; drawing goes on.
  void Finish() override;

  D2D_MATRIX_3X2_F GetMatrix() const;
  void SetMatrix(const D2D_MATRIX_3X2_F& matrix);
  void Scale(float s);
  void Scale(float s, const D2D_POINT_2F& center);
  void Scale(const D2D_SIZE_F& size);
  void Scale(const D2D_SIZE_F& size, const D2D_POINT_2F& center);
  void Translate(const D2D_SIZE_F& offset);

 private:
  // New operations act after the transform already in force.
  void Append(const D2D1::Matrix3x2F& matrix);

  D2D_MATRIX_3X2_F savedTransform_;
};

// Ends, on the calling thread, every drawing a Context began there and did
// not finish (a dropped or collected Context): each would otherwise keep
// the Direct2D factory's lock and its texture's pixels. Writes one warning
// line per drawing; returns how many there were.
QUORVEL_EXPORT int EndUnfinishedDrawings();
