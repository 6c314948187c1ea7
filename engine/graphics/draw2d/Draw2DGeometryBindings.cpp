/*
 * Describes the geometry classes to luabind. The operators sit on the Geometry base, so paths,
 * groups and transformed geometries inherit them and can be combined further.
 */
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include "graphics/draw2d/Draw2DBindings.h"
#include "graphics/draw2d/Draw2DGeometry.h"

luabind::scope draw2d::GeometryClasses() {
  using namespace luabind;
  // The modes form two pairs: begin takes Filled 0 or Hollow 1, finish takes Open 0 or Closed 1.
  // Geometry comes before its derived classes because luabind needs the base registered first.
  return (class_<Draw2DGeometryFactory>("GeometryFactory")
              .def("path", &Draw2DGeometryFactory::Path)
              .def("ellipse", &Draw2DGeometryFactory::Ellipse),
          class_<Draw2DGeometry>("Geometry")
              .def("stroke_contains", &Draw2DGeometry::StrokeContains)
              .def(const_self + other<const Draw2DGeometry&>())
              .def(const_self / other<const Draw2DGeometry&>())
              .def(const_self * other<const D2D_MATRIX_3X2_F&>()),
          class_<Draw2DPathGeometry, Draw2DGeometry>("PathGeometry")
              .def("begin", &Draw2DPathGeometry::Begin)
              .def("add", &Draw2DPathGeometry::Add)
              .def("finish", &Draw2DPathGeometry::Finish)
              .enum_("modes")[(value("Filled", 0), value("Hollow", 1), value("Open", 0), value("Closed", 1))],
          class_<Draw2DGeometryGroup, Draw2DGeometry>("GeometryGroup"),
          class_<Draw2DTransformedGeometry, Draw2DGeometry>("TransformedGeometry"));
}
