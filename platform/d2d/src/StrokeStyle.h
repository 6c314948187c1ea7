#pragma once
// Stroke styles and how a stroke is set up in Cairo.
#include <vector>
#include "Figures.h"
#include "Resource.h"

namespace d2d {

class StrokeStyle final : public Resource<ID2D1StrokeStyle> {
 public:
  StrokeStyle(Factory* factory, const D2D1_STROKE_STYLE_PROPERTIES& properties, std::vector<FLOAT> dashes)
      : Resource(factory), properties_(properties), dashes_(std::move(dashes)) {}

  // E_INVALIDARG for values outside the enumerations, a negative or
  // non-finite number, or dashes given for a style other than custom.
  static HRESULT Validate(const D2D1_STROKE_STYLE_PROPERTIES* properties, const FLOAT* dashes, UINT32 count);

  HRESULT QueryInterface(REFIID riid, void** out) override {
    return QueryFaces<IUnknown, ID2D1Resource, ID2D1StrokeStyle>(this, riid, out);
  }
  D2D1_CAP_STYLE GetStartCap() const override { return properties_.startCap; }
  D2D1_CAP_STYLE GetEndCap() const override { return properties_.endCap; }
  D2D1_CAP_STYLE GetDashCap() const override { return properties_.dashCap; }
  FLOAT GetMiterLimit() const override { return properties_.miterLimit; }
  D2D1_LINE_JOIN GetLineJoin() const override { return properties_.lineJoin; }
  FLOAT GetDashOffset() const override { return properties_.dashOffset; }
  D2D1_DASH_STYLE GetDashStyle() const override { return properties_.dashStyle; }
  UINT32 GetDashesCount() const override { return static_cast<UINT32>(dashes_.size()); }
  void GetDashes(FLOAT* dashes, UINT32 count) const override;

  const D2D1_STROKE_STYLE_PROPERTIES& Properties() const { return properties_; }
  // The dash lengths in stroke widths: the custom ones or the style's own.
  std::vector<double> Pattern() const;

 private:
  const D2D1_STROKE_STYLE_PROPERTIES properties_;
  const std::vector<FLOAT> dashes_;
};

// Line width, caps, join and dashes of a stroke of that width; style may be
// null (flat caps, miter join with limit 10, solid). False when nothing would
// be drawn (a width that is 0, negative or not finite).
bool ApplyStroke(cairo_t* cr, const StrokeStyle* style, FLOAT width);

}  // namespace d2d
