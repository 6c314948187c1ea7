/*
 * Builds Direct2D geometries, combines them and hit-tests their strokes. A path is made by Begin,
 * one Add per point and Finish, and these three check the open sink to keep that order. Groups and
 * transformed geometries take the factory from their source, so none has to be passed in. The
 * derived classes keep their concrete interface beside the base's geometry_, which Require hands
 * out.
 */
#include "graphics/draw2d/Draw2DGeometry.h"
#include <stdexcept>
#include "foundation/Exception.h"

namespace {
// The query adds a reference of its own, so callers may move made away afterwards, but not before.
template <typename T>
ComPtr<ID2D1Geometry> AsGeometry(const ComPtr<T>& made) {
  ComPtr<ID2D1Geometry> geometry;
  ThrowIfFailed(made.As(&geometry));
  return geometry;
}
}  // namespace

ID2D1Geometry* Draw2DGeometry::Require() const {
  if (!geometry_) throw Exception("This draw2d Geometry holds no geometry");
  return geometry_.Get();
}

bool Draw2DGeometry::StrokeContains(const D2D_POINT_2F& point, float width) const {
  BOOL contains = FALSE;
  // With no stroke style and no transform the stroke is solid and centred on the outline: width 4
  // reaches 2 units to either side.
  ThrowIfFailed(
      Require()->StrokeContainsPoint(point, width, nullptr, nullptr, D2D1_DEFAULT_FLATTENING_TOLERANCE, &contains));
  return contains != FALSE;
}

Draw2DGeometryGroup::Draw2DGeometryGroup(const std::vector<const Draw2DGeometry*>& members, D2D1_FILL_MODE fillMode) {
  if (members.empty()) throw Exception("You can't make a geometry group of 0 geometries");
  // These raw pointers own nothing. The members must live until the constructor returns; the
  // finished group holds its own references.
  std::vector<ID2D1Geometry*> geometries;
  geometries.reserve(members.size());
  for (const Draw2DGeometry* member : members) geometries.push_back(member->Require());
  ComPtr<ID2D1Factory> factory;
  geometries.front()->GetFactory(factory.GetAddressOf());
  // GetFactory returns no HRESULT, so a null pointer is the only sign of failure.
  if (!factory) throw HRESULTException(E_POINTER);
  ComPtr<ID2D1GeometryGroup> group;
  ThrowIfFailed(factory->CreateGeometryGroup(fillMode, geometries.data(), static_cast<UINT32>(geometries.size()),
                                             group.GetAddressOf()));
  geometry_ = AsGeometry(group);
  group_ = std::move(group);
}

Draw2DTransformedGeometry::Draw2DTransformedGeometry(const Draw2DGeometry& source, const D2D_MATRIX_3X2_F& matrix) {
  ID2D1Geometry* const geometry = source.Require();
  ComPtr<ID2D1Factory> factory;
  geometry->GetFactory(factory.GetAddressOf());
  if (!factory) throw HRESULTException(E_POINTER);
  ComPtr<ID2D1TransformedGeometry> transformed;
  ThrowIfFailed(factory->CreateTransformedGeometry(geometry, &matrix, transformed.GetAddressOf()));
  geometry_ = AsGeometry(transformed);
  transformed_ = std::move(transformed);
}

Draw2DPathGeometry::Draw2DPathGeometry(ComPtr<ID2D1PathGeometry> path) {
  geometry_ = AsGeometry(path);
  path_ = std::move(path);
}

void Draw2DPathGeometry::Begin(UINT32 mode) {
  if (sink_) throw std::runtime_error("You already began a figure");
  ComPtr<ID2D1GeometrySink> sink;
  ThrowIfFailed(path_->Open(sink.GetAddressOf()));
  sink_ = std::move(sink);
  // BeginFigure needs a starting point, so the mode waits here for the first Add. It is stored
  // after Open has succeeded, so a throw leaves the path as it was.
  figureBegin_ = static_cast<INT32>(mode);
}

void Draw2DPathGeometry::Add(const D2D_POINT_2F& point) {
  if (!sink_) throw Exception("A point was added to a path without an open figure; call begin first");
  // Here -1 means that the start was already sent. With three points after Begin(0), the first
  // calls BeginFigure and the others AddLine; Finish(1) then adds the edge back to the first,
  // which gives a filled triangle.
  if (figureBegin_ != -1) {
    sink_->BeginFigure(point, static_cast<D2D1_FIGURE_BEGIN>(figureBegin_));
    figureBegin_ = -1;
  } else {
    sink_->AddLine(point);
  }
}

void Draw2DPathGeometry::Finish(UINT32 mode) {
  if (!sink_) throw Exception("A path without an open figure cannot be finished; call begin first");
  sink_->EndFigure(static_cast<D2D1_FIGURE_END>(mode));
  (void)sink_->Close();
  // The empty sink_ is what makes later calls of Add and Finish throw.
  sink_ = GameThreadPtr<ID2D1GeometrySink>();
}

Draw2DPathGeometry Draw2DGeometryFactory::Path() const {
  ComPtr<ID2D1PathGeometry> path;
  ThrowIfFailed(factory_->CreatePathGeometry(path.GetAddressOf()));
  return Draw2DPathGeometry(std::move(path));
}

Draw2DGeometry Draw2DGeometryFactory::Ellipse(const D2D1_ELLIPSE& ellipse) const {
  ComPtr<ID2D1EllipseGeometry> made;
  ThrowIfFailed(factory_->CreateEllipseGeometry(&ellipse, made.GetAddressOf()));
  return Draw2DGeometry(AsGeometry(made));
}

// Where two shapes wound the same way overlap, the winding count is 2, not zero, so the overlap is
// filled.
Draw2DGeometryGroup operator+(const Draw2DGeometry& a, const Draw2DGeometry& b) {
  return Draw2DGeometryGroup({&a, &b}, D2D1_FILL_MODE_WINDING);
}

// Alternate fills where the number of crossings is odd, so the overlap of two simple shapes, with
// 2, becomes a hole.
Draw2DGeometryGroup operator/(const Draw2DGeometry& a, const Draw2DGeometry& b) {
  return Draw2DGeometryGroup({&a, &b}, D2D1_FILL_MODE_ALTERNATE);
}

Draw2DTransformedGeometry operator*(const Draw2DGeometry& g, const D2D_MATRIX_3X2_F& m) {
  return Draw2DTransformedGeometry(g, m);
}
