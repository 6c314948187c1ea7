/*
 * Exposes render targets, Contexts and TransformContexts to Lua through luabind. Overloads share
 * one Lua name and are chosen by the arguments of each call. Scripts get no constructor for a
 * RenderTarget, so they can only use one handed to them.
 */
#include <luabind/luabind.hpp>
#include "graphics/draw2d/Draw2DBindings.h"
#include "graphics/draw2d/Draw2DBrushes.h"
#include "graphics/draw2d/Draw2DContext.h"
#include "graphics/draw2d/Draw2DFonts.h"
#include "graphics/draw2d/Draw2DGeometry.h"

luabind::scope draw2d::ContextClasses() {
  using namespace luabind;
  using C = Draw2DContext;
  using T = Draw2DTransformContext;
  // The casts pick one C++ overload each, since the bare member name would be ambiguous. Shapes
  // take a brush and a width, text takes a font and a box, and an image takes no brush. "brushes",
  // "fonts", "geometry" and "transform" are properties backed by methods, so every read makes a
  // new object. That matters for "transform": each read records the matrix of that moment, so a
  // script has to keep the object it got and call "finish" on that one. TransformContext inherits
  // the drawing methods, and because Finish is virtual, its "finish" restores the matrix.
  return (
      class_<Draw2DRenderTarget>("RenderTarget").property("valid", &Draw2DRenderTarget::Valid),
      class_<C>("Context")
          .def(constructor<const Draw2DRenderTarget&>())
          .def("begin", &C::Begin)
          .def("finish", &C::Finish)
          .def("clear", static_cast<void (C::*)()>(&C::Clear))
          .def("clear", static_cast<void (C::*)(const D2D1_COLOR_F&)>(&C::Clear))
          .def("fill", static_cast<void (C::*)(const Draw2DBrush&, const D2D_RECT_F&)>(&C::Fill))
          .def("fill", static_cast<void (C::*)(const Draw2DBrush&, const D2D1_ROUNDED_RECT&)>(&C::Fill))
          .def("fill", static_cast<void (C::*)(const Draw2DBrush&, const D2D1_ELLIPSE&)>(&C::Fill))
          .def("fill", static_cast<void (C::*)(const Draw2DBrush&, const Draw2DGeometry&)>(&C::Fill))
          .def("draw", static_cast<void (C::*)(const Draw2DBrush&, const D2D_RECT_F&, float)>(&C::Draw))
          .def("draw", static_cast<void (C::*)(const Draw2DBrush&, const D2D1_ROUNDED_RECT&, float)>(&C::Draw))
          .def("draw", static_cast<void (C::*)(const Draw2DBrush&, const D2D1_ELLIPSE&, float)>(&C::Draw))
          .def("draw", static_cast<void (C::*)(const Draw2DBrush&, const Draw2DGeometry&, float)>(&C::Draw))
          .def("draw",
               static_cast<void (C::*)(const Draw2DBrush&, const Draw2DFont&, const std::string&, const D2D_RECT_F&)>(
                   &C::Draw))
          .def("draw", static_cast<void (C::*)(Draw2DImage&, const D2D_RECT_F&)>(&C::Draw))
          .def("push_clip", &C::PushClip)
          .def("pop_clip", &C::PopClip)
          .property("brushes", &C::Brushes)
          .property("fonts", &C::Fonts)
          .property("geometry", &C::Geometry)
          .property("transform", &C::Transform),
      class_<T, C>("TransformContext")
          .property("matrix", &T::GetMatrix, &T::SetMatrix)
          .def("scale", static_cast<void (T::*)(float)>(&T::Scale))
          .def("scale", static_cast<void (T::*)(float, const D2D_POINT_2F&)>(&T::Scale))
          .def("scale", static_cast<void (T::*)(const D2D_SIZE_F&)>(&T::Scale))
          .def("scale", static_cast<void (T::*)(const D2D_SIZE_F&, const D2D_POINT_2F&)>(&T::Scale))
          .def("translate", &T::Translate));
}
