/*
 * Hit tests replay a geometry's figures into a throwaway Cairo context and ask Cairo whether the
 * point is inside. Path geometries are recorded through a sink: PathGeometry::Open creates it, its
 * calls collect figures and remember the first error, and Close hands the result back through
 * PathGeometry::Finish. A path can be drawn, counted or hit tested only after that, which State
 * reports. Groups ask their members for their state, so one unfinished path makes the whole group
 * unusable.
 */
#include "Geometry.h"
#include <new>

namespace d2d {

const Geometry* AsGeometry(ID2D1Geometry* geometry) { return Unwrap<Geometry>(geometry); }

// The figures are taken untransformed and the world transform goes into the Cairo matrix, so the
// point has to be carried back before asking. A transform without an inverse, a non-finite point
// or non-finite figures count as a miss with S_OK, not as an error.
HRESULT GeometryHitTest(const Geometry* g, D2D1_POINT_2F point, bool stroke, FLOAT width, ID2D1StrokeStyle* strokeStyle,
                        const D2D1_MATRIX_3X2_F* world, FLOAT tolerance, BOOL* contains) {
  if (!contains) return E_INVALIDARG;
  *contains = FALSE;
  if (const HRESULT hr = g->State(); FAILED(hr)) return hr;
  // Unwrap gives null both for no style and for a foreign one; only the foreign one is an error.
  const StrokeStyle* style = Unwrap<StrokeStyle>(strokeStyle);
  if (strokeStyle && !style) return E_INVALIDARG;
  const Matrix3x2F transform = world ? Matrix3x2F(*world) : Matrix3x2F();
  if (!Invertible(transform) || !Finite(point)) return S_OK;
  Figures figures;
  // Identity here, because the transform is set on cr below; passing it in both places would apply
  // it twice.
  g->AppendFigures(Matrix3x2F(), figures);
  if (!Finite(figures)) return S_OK;

  // Cairo's in-fill and in-stroke questions ignore the surface's size, so one pixel is enough to
  // get a context.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const cairo_matrix_t m = ToCairo(transform);
  cairo_set_matrix(cr, &m);
  // A NaN, infinite, zero or negative tolerance falls back to the default.
  cairo_set_tolerance(cr, Finite(tolerance) && tolerance > 0 ? tolerance : D2D1_DEFAULT_FLATTENING_TOLERANCE);
  // The point is where the transform puts things; Cairo asks in user space.
  double x = point.x, y = point.y;
  // With a scale of 2, the point (10, 6) is asked as (5, 3) against the untransformed figures.
  cairo_device_to_user(cr, &x, &y);
  if (stroke) {
    SetStrokePath(cr, figures);
    // When ApplyStroke returns false, the answer stays FALSE.
    if (ApplyStroke(cr, style, width)) *contains = cairo_in_stroke(cr, x, y) ? TRUE : FALSE;
  } else {
    SetFillPath(cr, figures);
    cairo_set_fill_rule(cr, ToCairo(g->FillMode()));
    *contains = cairo_in_fill(cr, x, y) ? TRUE : FALSE;
  }
  // Cairo keeps its first error on the context, so one check covers the calls above; it must be
  // read before the context is destroyed.
  const bool failed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (failed) {
    *contains = FALSE;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// --- Groups ----------------------------------------------------------------------

void GeometryGroup::GetSourceGeometries(ID2D1Geometry** geometries, UINT32 count) const {
  if (!geometries) return;
  // The caller's array is filled to its full count: with 2 sources and a count of 3, the last
  // entry becomes null. Each geometry handed out carries a reference the caller must release.
  for (UINT32 i = 0; i < count; ++i) {
    geometries[i] = i < sources_.size() ? sources_[i].Get() : nullptr;
    if (geometries[i]) geometries[i]->AddRef();
  }
}

// Asked afresh on each call, since a member path may be closed after the group was made. The first
// failure in member order is the one returned; an empty group is usable.
HRESULT GeometryGroup::State() const {
  for (const Geometry* g : members_)
    if (const HRESULT hr = g->State(); FAILED(hr)) return hr;
  return S_OK;
}

// --- Path geometries and their sinks -----------------------------------------------------

namespace {

// Records figures for one path until Close. Most calls return nothing, so a failure is kept in
// error_ and comes out at Close; calls after Close leave the recorded figures alone.
class GeometrySink final : public ID2D1GeometrySink, public Object {
 public:
  // The sink holds a reference on its path, so the path outlives it even if the caller releases
  // the path first.
  explicit GeometrySink(PathGeometry* path) : path_(path) { path_->AddRefObject(); }
  ~GeometrySink() override { path_->ReleaseObject(); }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1SimplifiedGeometrySink, ID2D1GeometrySink>(this, riid, out);
  }
  D2D_OBJECT_REFCOUNT

  void SetFillMode(D2D1_FILL_MODE fillMode) override {
    if (closed_) return;
    if (fillMode > D2D1_FILL_MODE_WINDING) return Fail(E_INVALIDARG);
    mode_ = fillMode;
  }
  void SetSegmentFlags(D2D1_PATH_SEGMENT flags) override {
    if (closed_) return;
    // Applies to segments added from now on; those already recorded keep their flag.
    unstroked_ = (flags & D2D1_PATH_SEGMENT_FORCE_UNSTROKED) != 0;
  }
  void BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN begin) override {
    if (closed_) return;
    // Figures cannot nest. A refused begin adds no figure, and the one in progress stays current.
    if (inFigure_ || begin > D2D1_FIGURE_BEGIN_HOLLOW) return Fail(D2DERR_WRONG_STATE);
    figures_.push_back(Figure{});
    figures_.back().start = start;
    figures_.back().filled = begin == D2D1_FIGURE_BEGIN_FILLED;
    inFigure_ = true;
  }
  void AddLines(const D2D1_POINT_2F* points, UINT32 count) override {
    // Outside a figure Segments() has already noted D2DERR_WRONG_STATE and Fail keeps the first
    // error, so E_INVALIDARG is what sticks only for a null array.
    if (!Segments() || (!points && count)) return Fail(E_INVALIDARG);
    for (UINT32 i = 0; i < count; ++i) AddLine(points[i]);
  }
  void AddBeziers(const D2D1_BEZIER_SEGMENT* beziers, UINT32 count) override {
    if (!Segments() || (!beziers && count)) return Fail(E_INVALIDARG);
    for (UINT32 i = 0; i < count; ++i) AddBezier(&beziers[i]);
  }
  void EndFigure(D2D1_FIGURE_END end) override {
    if (closed_) return;
    if (!inFigure_ || end > D2D1_FIGURE_END_CLOSED) return Fail(D2DERR_WRONG_STATE);
    figures_.back().closed = end == D2D1_FIGURE_END_CLOSED;
    inFigure_ = false;
  }
  HRESULT Close() override {
    if (closed_) return D2DERR_WRONG_STATE;
    closed_ = true;
    // A figure left open is an error; the figures before it stay.
    if (inFigure_) {
      Fail(D2DERR_WRONG_STATE);
      figures_.pop_back();
    }
    // Coordinates are checked once here instead of per call, and only when no earlier error would
    // be hidden by the result.
    if (SUCCEEDED(error_) && !Finite(figures_)) error_ = D2DERR_BAD_NUMBER;
    // Called on failure too: the path must reach its closed phase for State to report this error.
    path_->Finish(std::move(figures_), mode_, error_);
    return error_;
  }

  void AddLine(D2D1_POINT_2F point) override {
    if (std::vector<Segment>* s = Segments()) {
      Segment segment;
      segment.end = point;
      segment.unstroked = unstroked_;
      s->push_back(segment);
    }
  }
  void AddBezier(const D2D1_BEZIER_SEGMENT* bezier) override {
    std::vector<Segment>* s = Segments();
    if (!s) return;
    if (!bezier) return Fail(E_INVALIDARG);
    Segment segment;
    segment.cubic = true;
    segment.control1 = bezier->point1;
    segment.control2 = bezier->point2;
    segment.end = bezier->point3;
    segment.unstroked = unstroked_;
    s->push_back(segment);
  }
  void AddQuadraticBezier(const D2D1_QUADRATIC_BEZIER_SEGMENT* bezier) override {
    std::vector<Segment>* s = Segments();
    if (!s) return;
    if (!bezier) return Fail(E_INVALIDARG);
    // The cubic with the same curve.
    const D2D1_POINT_2F from = Current();
    const D2D1_POINT_2F c = bezier->point1, to = bezier->point2;
    // Each control point lies two thirds of the way from an end to the quadratic's control. From
    // (0,0) through (3,3) to (6,0) this gives (2,2) and (4,2).
    const D2D1_BEZIER_SEGMENT cubic{{from.x + 2.0f / 3 * (c.x - from.x), from.y + 2.0f / 3 * (c.y - from.y)},
                                    {to.x + 2.0f / 3 * (c.x - to.x), to.y + 2.0f / 3 * (c.y - to.y)},
                                    to};
    AddBezier(&cubic);
  }
  void AddQuadraticBeziers(const D2D1_QUADRATIC_BEZIER_SEGMENT* beziers, UINT32 count) override {
    if (!Segments() || (!beziers && count)) return Fail(E_INVALIDARG);
    for (UINT32 i = 0; i < count; ++i) AddQuadraticBezier(&beziers[i]);
  }
  void AddArc(const D2D1_ARC_SEGMENT* arc) override {
    std::vector<Segment>* s = Segments();
    if (!s) return;
    if (!arc) return Fail(E_INVALIDARG);
    // An arc may become several segments, so the stroke flag is put on everything appended from
    // this index on.
    const std::size_t first = s->size();
    AppendArc(Current(), *arc, *s);
    for (std::size_t i = first; i < s->size(); ++i) (*s)[i].unstroked = unstroked_;
  }

 private:
  // The segments of the figure being built; null (with the error noted)
  // outside a figure.
  std::vector<Segment>* Segments() {
    // After Close nothing is recorded and no error is noted here.
    if (closed_) return nullptr;
    if (!inFigure_) {
      Fail(D2DERR_WRONG_STATE);
      return nullptr;
    }
    return &figures_.back().segments;
  }
  // Where the next segment starts. Needs a figure in figures_, which callers ensure by getting a
  // non-null Segments() first.
  D2D1_POINT_2F Current() const {
    const Figure& f = figures_.back();
    return f.segments.empty() ? f.start : f.segments.back().end;
  }
  // Keeps the first error; later ones are often only its consequences.
  void Fail(HRESULT hr) {
    if (SUCCEEDED(error_)) error_ = hr;
  }

  PathGeometry* const path_;
  Figures figures_;
  D2D1_FILL_MODE mode_ = D2D1_FILL_MODE_ALTERNATE;
  bool inFigure_ = false;
  bool unstroked_ = false;
  bool closed_ = false;
  HRESULT error_ = S_OK;
};

}  // namespace

// A path can be opened once. The sink's initial reference goes to the caller.
HRESULT PathGeometry::Open(ID2D1GeometrySink** sink) {
  if (!sink) return E_POINTER;
  *sink = nullptr;
  if (phase_ != Phase::New) return D2DERR_WRONG_STATE;
  GeometrySink* made = new (std::nothrow) GeometrySink(this);
  if (!made) return E_OUTOFMEMORY;
  // Set only after the allocation succeeded, so an Open that ran out of memory can be tried again.
  phase_ = Phase::Open;
  *sink = made;
  return S_OK;
}

void PathGeometry::Finish(Figures figures, D2D1_FILL_MODE mode, HRESULT error) {
  figures_ = std::move(figures);
  mode_ = mode;
  error_ = error;
  phase_ = Phase::Closed;
}

HRESULT PathGeometry::State() const {
  // Covers both a path never opened and one whose sink has not been closed.
  if (phase_ != Phase::Closed) return D2DERR_WRONG_STATE;
  return error_;
}

// The count is set to 0 before the state is checked, so a failed call still leaves a defined
// value.
HRESULT PathGeometry::GetSegmentCount(UINT32* count) const {
  if (!count) return E_INVALIDARG;
  *count = 0;
  if (const HRESULT hr = State(); FAILED(hr)) return hr;
  std::size_t n = 0;
  for (const Figure& f : figures_) n += f.segments.size();
  *count = static_cast<UINT32>(n);
  return S_OK;
}

HRESULT PathGeometry::GetFigureCount(UINT32* count) const {
  if (!count) return E_INVALIDARG;
  *count = 0;
  if (const HRESULT hr = State(); FAILED(hr)) return hr;
  *count = static_cast<UINT32>(figures_.size());
  return S_OK;
}

// Works on copies, so the recorded figures stay in the path's own coordinates and can be taken
// through another matrix next time. State is not checked here; before Close there are no figures
// and nothing is appended.
void PathGeometry::AppendFigures(const Matrix3x2F& m, Figures& out) const {
  for (const Figure& f : figures_) {
    Figure t = f;
    t.start = m.TransformPoint(f.start);
    for (Segment& s : t.segments) {
      s.end = m.TransformPoint(s.end);
      // A line's control points carry no meaning, so only cubics have theirs transformed.
      if (s.cubic) {
        s.control1 = m.TransformPoint(s.control1);
        s.control2 = m.TransformPoint(s.control2);
      }
    }
    out.push_back(std::move(t));
  }
}

}  // namespace d2d
