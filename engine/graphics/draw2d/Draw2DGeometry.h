#pragma once
// Shapes to fill, stroke and hit-test: paths built point by point, ellipses,
// groups ("+" winding, "/" alternate) and transformed geometries ("*").
#include <vector>
#include "d2d/D2D1Helper.h"
#include "foundation/Export.h"
#include "graphics/draw2d/GameThreadPtr.h"

class Draw2DGeometryGroup;
class Draw2DPathGeometry;
class Draw2DTransformedGeometry;

class QUORVEL_EXPORT Draw2DGeometry {
 public:
  Draw2DGeometry() = default;
  explicit Draw2DGeometry(ComPtr<ID2D1Geometry> geometry) : geometry_(std::move(geometry)) {}
  virtual ~Draw2DGeometry() = default;

  // The geometry to draw; throws Exception when there is none.
  ID2D1Geometry* Require() const;
  ID2D1Geometry* Get() const { return geometry_.Get(); }

  bool StrokeContains(const D2D_POINT_2F& point, float width) const;

 protected:
  GameThreadPtr<ID2D1Geometry> geometry_;
};

class QUORVEL_EXPORT Draw2DGeometryGroup : public Draw2DGeometry {
 public:
  // Throws Exception for an empty list or a member without a geometry,
  // HRESULTException when Direct2D refuses the group.
  Draw2DGeometryGroup(const std::vector<const Draw2DGeometry*>& members, D2D1_FILL_MODE fillMode);

 private:
  GameThreadPtr<ID2D1GeometryGroup> group_;
};

class QUORVEL_EXPORT Draw2DTransformedGeometry : public Draw2DGeometry {
 public:
  // HRESULTException when the source has no geometry or Direct2D refuses.
  Draw2DTransformedGeometry(const Draw2DGeometry& source, const D2D_MATRIX_3X2_F& matrix);

 private:
  GameThreadPtr<ID2D1TransformedGeometry> transformed_;
};

// One figure: "begin", "add" per point, "finish".
class QUORVEL_EXPORT Draw2DPathGeometry : public Draw2DGeometry {
 public:
  explicit Draw2DPathGeometry(ComPtr<ID2D1PathGeometry> path);

  // std::runtime_error "You already began a figure" while one is open; a
  // second figure fails in Direct2D (HRESULTException).
  void Begin(UINT32 mode);
  // Exception when no figure is open.
  void Add(const D2D_POINT_2F& point);
  void Finish(UINT32 mode);

 private:
  GameThreadPtr<ID2D1PathGeometry> path_;
  GameThreadPtr<ID2D1GeometrySink> sink_;
  INT32 figureBegin_ = -1;
};

class QUORVEL_EXPORT Draw2DGeometryFactory {
 public:
  explicit Draw2DGeometryFactory(ComPtr<ID2D1Factory> factory) : factory_(std::move(factory)) {}

  Draw2DPathGeometry Path() const;
  // A failed creation throws HRESULTException.
  Draw2DGeometry Ellipse(const D2D1_ELLIPSE& ellipse) const;

 private:
  GameThreadPtr<ID2D1Factory> factory_;
};

QUORVEL_EXPORT Draw2DGeometryGroup operator+(const Draw2DGeometry& a, const Draw2DGeometry& b);
QUORVEL_EXPORT Draw2DGeometryGroup operator/(const Draw2DGeometry& a, const Draw2DGeometry& b);
QUORVEL_EXPORT Draw2DTransformedGeometry operator*(const Draw2DGeometry& g, const D2D_MATRIX_3X2_F& m);
