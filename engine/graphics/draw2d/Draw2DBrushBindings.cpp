/*
 * Registers the brush, image and property classes with luabind. Property objects are the Image's
 * own fields, so a script's change is picked up the next time the image is drawn or made into a
 * brush.
 */
#include <luabind/luabind.hpp>
#include "graphics/draw2d/Draw2DBindings.h"
#include "graphics/draw2d/Draw2DBrushes.h"

namespace {
using P = D2D1_IMAGE_BRUSH_PROPERTIES;
// Scripts see the Direct2D enums as plain numbers, and the setters cast them back: 2 for an extend
// mode is D2D1_EXTEND_MODE_MIRROR.
UINT32 ExtendX(const P& p) { return p.extendModeX; }
void SetExtendX(P& p, UINT32 mode) { p.extendModeX = static_cast<D2D1_EXTEND_MODE>(mode); }
UINT32 ExtendY(const P& p) { return p.extendModeY; }
void SetExtendY(P& p, UINT32 mode) { p.extendModeY = static_cast<D2D1_EXTEND_MODE>(mode); }
UINT32 Interpolation(const P& p) { return p.interpolationMode; }
void SetInterpolation(P& p, UINT32 mode) { p.interpolationMode = static_cast<D2D1_INTERPOLATION_MODE>(mode); }
}  // namespace

luabind::scope draw2d::BrushClasses() {
  using namespace luabind;
  using F = Draw2DBrushFactory;
  // The two "auto_brush" entries are told apart by argument type, a colour or an Image. "modes"
  // holds two sets of numbers in one table: Clamp and NearestNeighbor are both 0, so a value has
  // meaning only with the property it is assigned to. BitmapProperties offers just the dpi pair,
  // which keeps the pixel format out of scripts' reach.
  return (class_<Draw2DBrush>("Brush"),
          class_<F>("BrushFactory")
              .def("solid_color", &F::SolidColor)
              .def("image_brush", &F::ImageBrush)
              .def("auto_brush", &F::SolidColor)
              .def("auto_brush", &F::ImageBrush),
          class_<D2D1_BITMAP_PROPERTIES1>("BitmapProperties")
              .def_readwrite("dpi_x", &D2D1_BITMAP_PROPERTIES1::dpiX)
              .def_readwrite("dpi_y", &D2D1_BITMAP_PROPERTIES1::dpiY),
          class_<P>("ImageBrushProperties")
              .def_readwrite("source_rect", &P::sourceRectangle)
              .property("extend_mode_x", &ExtendX, &SetExtendX)
              .property("extend_mode_y", &ExtendY, &SetExtendY)
              .property("interpolation", &Interpolation, &SetInterpolation),
          class_<Draw2DImage>("Image")
              .def(constructor<const std::string&>())
              .def_readwrite("bitmap_properties", &Draw2DImage::bitmapProperties)
              .def_readwrite("brush_properties", &Draw2DImage::brushProperties)
              .def_readwrite("transform", &Draw2DImage::imageTransform)
              .enum_("modes")[(value("Clamp", 0), value("Wrap", 1), value("Mirror", 2), value("NearestNeighbor", 0),
                               value("Linear", 1), value("Cubic", 2), value("MultiSampleLinear", 3),
                               value("Anisotropic", 4), value("HighQualityCubic", 5))]);
}
