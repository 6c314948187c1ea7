/*
 * Each geometry kind has two faces: its public Direct2D interface and the internal Geometry class,
 * which reduces it to figures taken through a matrix. Drawing code and hit tests use only the
 * internal face, found with AsGeometry, so they need not know the kind. GeometryImpl supplies the
 * hit tests once by forwarding to GeometryHitTest, and the kinds supply their figures. Groups and
 * transformed geometries forward to their members, while path geometries hold what their sink
 * delivers and are unusable until it is closed.
 */
#pragma once
// Geometries: rectangles, rounded rectangles, ellipses, path geometries with
// their sinks, groups and transformed geometries.
#include <vector>
#include "Figures.h"
#include "Resource.h"
#include "StrokeStyle.h"

namespace d2d {

// What our geometries share; found through Unwrap<Geometry>.
class Geometry {
 public:
  virtual ~Geometry() = default;
  // The figures taken through m, appended to out.
  virtual void AppendFigures(const Matrix3x2F& m, Figures& out) const = 0;
  // How the figures of this geometry fill when it stands alone.
  virtual D2D1_FILL_MODE FillMode() const { return D2D1_FILL_MODE_WINDING; }
  // S_OK when the geometry can be drawn and asked; a path still open, or one
  // whose sink failed, cannot.
  virtual HRESULT State() const { return S_OK; }
  // The way back from the internal face to the public interface; no reference is added.
  virtual ID2D1Geometry* GeometryInterface() = 0;
  // Lets a caller holding only the internal face check that the geometry belongs to its own
  // factory, as RenderTarget::PushLayer does for a mask.
  virtual Factory* GeometryFactory() const = 0;
};

// StrokeContainsPoint (stroke true) and FillContainsPoint of g.
HRESULT GeometryHitTest(const Geometry* g, D2D1_POINT_2F point, bool stroke, FLOAT width, ID2D1StrokeStyle* strokeStyle,
                        const D2D1_MATRIX_3X2_F* world, FLOAT tolerance, BOOL* contains);

// The ID2D1Geometry operations, shared by every kind.
template <typename Interface>
class GeometryImpl : public Resource<Interface>, public Geometry {
 public:
  using Resource<Interface>::Resource;

  HRESULT StrokeContainsPoint(D2D1_POINT_2F point, FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle,
                              const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
                              BOOL* contains) const override {
    // GeometryHitTest checks the state, the style and the output pointer, so nothing is checked
    // here.
    return GeometryHitTest(this, point, true, strokeWidth, strokeStyle, worldTransform, flatteningTolerance, contains);
  }
  HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
                            BOOL* contains) const override {
    // The zero width and null style are placeholders; a fill test does not use them.
    return GeometryHitTest(this, point, false, 0, nullptr, worldTransform, flatteningTolerance, contains);
  }

  ID2D1Geometry* GeometryInterface() override { return this; }
  // The base class depends on the template parameter, so its member is only found through this->.
  Factory* GeometryFactory() const override { return this->OwnerFactory(); }
};

// Keeps the rectangle as given and builds the figure anew for each request, so nothing cached can
// go stale when the matrix changes.
class RectangleGeometry final : public GeometryImpl<ID2D1RectangleGeometry> {
 public:
  RectangleGeometry(Factory* factory, const D2D1_RECT_F& rect) : GeometryImpl(factory), rect_(rect) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    // QueryFaces answers only the interfaces named here, so a base interface left out of the list
    // would be refused with E_NOINTERFACE.
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Geometry, ID2D1RectangleGeometry>(this, riid, out);
  }
  void GetRect(D2D1_RECT_F* rect) const override {
    if (rect) *rect = rect_;
  }
  void AppendFigures(const Matrix3x2F& m, Figures& out) const override { out.push_back(RectangleFigure(rect_, m)); }

 private:
  const D2D1_RECT_F rect_;
};

// Like RectangleGeometry, but the outline comes from RoundedRectangleFigure, so the radii are
// stored unmodified and GetRoundedRect returns what the caller passed.
class RoundedRectangleGeometry final : public GeometryImpl<ID2D1RoundedRectangleGeometry> {
 public:
  RoundedRectangleGeometry(Factory* factory, const D2D1_ROUNDED_RECT& rect) : GeometryImpl(factory), rect_(rect) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Geometry, ID2D1RoundedRectangleGeometry>(this, riid, out);
  }
  void GetRoundedRect(D2D1_ROUNDED_RECT* rect) const override {
    if (rect) *rect = rect_;
  }
  void AppendFigures(const Matrix3x2F& m, Figures& out) const override {
    out.push_back(RoundedRectangleFigure(rect_, m));
  }

 private:
  const D2D1_ROUNDED_RECT rect_;
};

// Stores centre and radii as given; they become an outline only in AppendFigures.
class EllipseGeometry final : public GeometryImpl<ID2D1EllipseGeometry> {
 public:
  EllipseGeometry(Factory* factory, const D2D1_ELLIPSE& ellipse) : GeometryImpl(factory), ellipse_(ellipse) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Geometry, ID2D1EllipseGeometry>(this, riid, out);
  }
  void GetEllipse(D2D1_ELLIPSE* ellipse) const override {
    if (ellipse) *ellipse = ellipse_;
  }
  void AppendFigures(const Matrix3x2F& m, Figures& out) const override { out.push_back(EllipseFigure(ellipse_, m)); }

 private:
  const D2D1_ELLIPSE ellipse_;
};

// Several geometries filled as one. Their figures go into a single list, so the group's own mode
// decides what happens where members overlap and the members' modes play no part. Under the
// alternate mode, an area covered by exactly two simple members is a hole.
class GeometryGroup final : public GeometryImpl<ID2D1GeometryGroup> {
 public:
  // Both lists must describe the same geometries in the same order: sources holds the public
  // interfaces with their references, members the internal faces of those objects.
  GeometryGroup(Factory* factory, D2D1_FILL_MODE mode, std::vector<ComPtr<ID2D1Geometry>> sources,
                std::vector<const Geometry*> members)
      : GeometryImpl(factory), mode_(mode), sources_(std::move(sources)), members_(std::move(members)) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Geometry, ID2D1GeometryGroup>(this, riid, out);
  }
  D2D1_FILL_MODE GetFillMode() const override { return mode_; }
  UINT32 GetSourceGeometryCount() const override { return static_cast<UINT32>(sources_.size()); }
  void GetSourceGeometries(ID2D1Geometry** geometries, UINT32 count) const override;

  void AppendFigures(const Matrix3x2F& m, Figures& out) const override {
    // Members are appended in order through the same matrix; what out already holds is kept.
    for (const Geometry* g : members_) g->AppendFigures(m, out);
  }
  D2D1_FILL_MODE FillMode() const override { return mode_; }
  // Fails as soon as one member does.
  HRESULT State() const override;

 private:
  const D2D1_FILL_MODE mode_;
  const std::vector<ComPtr<ID2D1Geometry>> sources_;  // keeps members_ alive
  // Plain pointers without references, valid only as long as sources_ holds the same objects.
  const std::vector<const Geometry*> members_;
};

// Another geometry seen through a fixed matrix. Nothing is copied from the source, so a source
// path closed later becomes usable here too.
class TransformedGeometry final : public GeometryImpl<ID2D1TransformedGeometry> {
 public:
  // source and member must be the same object, once as interface and once as internal face; source
  // carries the reference that keeps member valid.
  TransformedGeometry(Factory* factory, ComPtr<ID2D1Geometry> source, const Geometry* member,
                      const D2D1_MATRIX_3X2_F& transform)
      : GeometryImpl(factory), source_(std::move(source)), member_(member), transform_(transform) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Geometry, ID2D1TransformedGeometry>(this, riid, out);
  }
  void GetSourceGeometry(ID2D1Geometry** source) const override {
    if (!source) return;
    *source = source_.Get();
    // The caller receives its own reference. The source is assumed non-null.
    source_->AddRef();
  }
  void GetTransform(D2D1_MATRIX_3X2_F* transform) const override {
    if (transform) *transform = transform_;
  }

  // Points are row vectors, so the left matrix acts first. With transform_ doubling and m moving
  // by 10, x = 3 becomes 6 and then 16; the other order would give 26.
  void AppendFigures(const Matrix3x2F& m, Figures& out) const override { member_->AppendFigures(transform_ * m, out); }
  D2D1_FILL_MODE FillMode() const override { return member_->FillMode(); }
  HRESULT State() const override { return member_->State(); }

 private:
  const ComPtr<ID2D1Geometry> source_;
  // No reference of its own; source_ keeps it alive.
  const Geometry* const member_;
  const Matrix3x2F transform_;
};

// Figures recorded through a sink. It moves from New to Open to Closed and never back, so once
// closed its outline stays fixed.
class PathGeometry final : public GeometryImpl<ID2D1PathGeometry> {
 public:
  // Open leads from New to Open, Finish to Closed. Only Closed lets State return the sink's
  // result.
  enum class Phase { New, Open, Closed };

  explicit PathGeometry(Factory* factory) : GeometryImpl(factory) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1Geometry, ID2D1PathGeometry>(this, riid, out);
  }
  HRESULT Open(ID2D1GeometrySink** sink) override;
  HRESULT GetSegmentCount(UINT32* count) const override;
  HRESULT GetFigureCount(UINT32* count) const override;

  void AppendFigures(const Matrix3x2F& m, Figures& out) const override;
  D2D1_FILL_MODE FillMode() const override { return mode_; }
  HRESULT State() const override;

  // What the sink hands over at Close.
  void Finish(Figures figures, D2D1_FILL_MODE mode, HRESULT error);

 private:
  Phase phase_ = Phase::New;
  Figures figures_;
  // The same default as the sink's, replaced at Finish by the mode the sink ended with.
  D2D1_FILL_MODE mode_ = D2D1_FILL_MODE_ALTERNATE;
  // The sink's first error. It means something only once phase_ is Closed; before that State
  // answers D2DERR_WRONG_STATE without looking at it.
  HRESULT error_ = S_OK;
};

// Our geometry behind an interface, or null for a foreign or null one.
const Geometry* AsGeometry(ID2D1Geometry* geometry);

}  // namespace d2d
