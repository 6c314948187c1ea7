/*
 * Declares one object that serves as factory, as the public face of its lock, and as an internal
 * Object. Its only own state is that lock, which callers reach through Enter and Leave and
 * internal code through Lock, so both exclude each other. The creation methods do not take the
 * lock themselves.
 */
#pragma once
// The Direct2D factory: maker of render targets, geometries and stroke
// styles, and owner of the lock that serialises drawing across threads.
#include "FactoryLock.h"
#include "Object.h"
#include "d2d/D2D1.h"

namespace d2d {

class Factory final : public ID2D1Factory1, public ID2D1Multithread, public Object {
 public:
  // Only a multi-threaded factory enables the lock; for a single-threaded one Enter and Leave
  // return at once. The choice is fixed for the factory's life.
  explicit Factory(D2D1_FACTORY_TYPE type) : lock_(type == D2D1_FACTORY_TYPE_MULTI_THREADED) {}

  HRESULT QueryInterface(REFIID riid, void** out) override;
  D2D_OBJECT_REFCOUNT

  // ID2D1Factory
  HRESULT CreateRectangleGeometry(const D2D1_RECT_F* rectangle, ID2D1RectangleGeometry** geometry) override;
  HRESULT CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT* roundedRectangle,
                                         ID2D1RoundedRectangleGeometry** geometry) override;
  HRESULT CreateEllipseGeometry(const D2D1_ELLIPSE* ellipse, ID2D1EllipseGeometry** geometry) override;
  HRESULT CreateGeometryGroup(D2D1_FILL_MODE fillMode, ID2D1Geometry** geometries, UINT32 geometriesCount,
                              ID2D1GeometryGroup** group) override;
  HRESULT CreateTransformedGeometry(ID2D1Geometry* sourceGeometry, const D2D1_MATRIX_3X2_F* transform,
                                    ID2D1TransformedGeometry** geometry) override;
  HRESULT CreatePathGeometry(ID2D1PathGeometry** geometry) override;
  HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES* properties, const FLOAT* dashes, UINT32 dashesCount,
                            ID2D1StrokeStyle** strokeStyle) override;
  HRESULT CreateDxgiSurfaceRenderTarget(IDXGISurface* surface, const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                        ID2D1RenderTarget** renderTarget) override;

  // ID2D1Multithread
  BOOL GetMultithreadProtected() const override { return lock_.Enabled() ? TRUE : FALSE; }
  // Calls may nest on one thread, and each Enter needs its own Leave before another thread can get
  // in.
  void Enter() override { lock_.Enter(); }
  void Leave() override { lock_.Leave(); }

  // A reference to the one shared lock, suited to FactoryLockScope; it must not outlive the
  // factory.
  FactoryLock& Lock() { return lock_; }
  // Adds no reference; the cast names the same base that QueryInterface uses.
  ID2D1Factory* Interface() { return static_cast<ID2D1Factory1*>(this); }

 private:
  FactoryLock lock_;
};

}  // namespace d2d
