/*
 * Keeps a box as its lowest and highest corners, which include moves outwards. An empty box has
 * them reversed at the float limits, so the first point included replaces both: adding (1, 2, 3)
 * makes both corners (1, 2, 3).
 */
#pragma once
// Axis-aligned boxes.
#include "physx/PxTransform.h"

namespace physx {

class PxBounds3 {
 public:
  PxVec3 minimum, maximum;

  PxBounds3() : minimum(PX_MAX_F32), maximum(-PX_MAX_F32) {}
  PxBounds3(const PxVec3& lo, const PxVec3& hi) : minimum(lo), maximum(hi) {}

  static PxBounds3 empty() { return PxBounds3(); }
  static PxBounds3 boundsOfPoints(const PxVec3& a, const PxVec3& b) { return PxBounds3(a.minimum(b), a.maximum(b)); }
  static PxBounds3 centerExtents(const PxVec3& center, const PxVec3& extents) {
    return PxBounds3(center - extents, center + extents);
  }

  void include(const PxVec3& v) {
    minimum = minimum.minimum(v);
    maximum = maximum.maximum(v);
  }
  void include(const PxBounds3& b) {
    minimum = minimum.minimum(b.minimum);
    maximum = maximum.maximum(b.maximum);
  }
  // Testing x is enough for the default box, which is reversed on every axis.
  bool isEmpty() const { return minimum.x > maximum.x; }
  // Touching counts: boxes spanning 0 to 1 and 1 to 2 on x intersect if their y and z ranges meet.
  bool intersects(const PxBounds3& b) const {
    return !(b.minimum.x > maximum.x || minimum.x > b.maximum.x || b.minimum.y > maximum.y || minimum.y > b.maximum.y ||
             b.minimum.z > maximum.z || minimum.z > b.maximum.z);
  }
  bool contains(const PxVec3& v) const {
    return !(v.x < minimum.x || v.x > maximum.x || v.y < minimum.y || v.y > maximum.y || v.z < minimum.z ||
             v.z > maximum.z);
  }
  PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
  PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
  PxVec3 getDimensions() const { return maximum - minimum; }
  bool isFinite() const { return minimum.isFinite() && maximum.isFinite(); }
  // The empty box has finite corners, so isFinite alone would accept it.
  bool isValid() const { return isFinite() && !isEmpty(); }
};

}  // namespace physx
