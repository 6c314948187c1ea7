/*
 * Turns and moves points between frames: PxQuat holds a rotation, and PxTransform pairs one with a
 * translation. The formulas assume unit quaternions and never rescale, so input is tested with
 * isUnit or isSane, and drift from long chains of products is removed with getNormalized. Products
 * read right to left: in a * b, b acts first.
 */
#pragma once
// Rotations (unit quaternions x, y, z, w) and rigid poses (rotation, then
// translation).
#include "physx/PxVec3.h"

namespace physx {

class PxQuat {
 public:
  PxReal x, y, z, w;

  PxQuat() : x(0), y(0), z(0), w(1) {}
  PxQuat(PxIDENTITY) : x(0), y(0), z(0), w(1) {}
  PxQuat(PxReal nx, PxReal ny, PxReal nz, PxReal nw) : x(nx), y(ny), z(nz), w(nw) {}
  // A turn of angleRadians about the unit axis.
  PxQuat(PxReal angleRadians, const PxVec3& unitAxis) {
    // The half angle is used because rotate applies the quaternion twice over. A quarter turn
    // about z gives s = 0.7071 and w = 0.7071.
    const PxReal s = std::sin(angleRadians * 0.5f);
    x = unitAxis.x * s, y = unitAxis.y * s, z = unitAxis.z * s, w = std::cos(angleRadians * 0.5f);
  }

  bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  bool operator!=(const PxQuat& q) const { return !(*this == q); }

  PxReal dot(const PxQuat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
  PxReal magnitudeSquared() const { return dot(*this); }
  PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
  // Returns the length from before scaling; a zero quaternion is left as it is and gives 0.
  PxReal normalize() {
    const PxReal m = magnitude();
    if (m > 0) x /= m, y /= m, z /= m, w /= m;
    return m;
  }
  PxQuat getNormalized() const {
    PxQuat q = *this;
    q.normalize();
    return q;
  }
  // This is the inverse only at unit length, since nothing is divided by the squared length.
  PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }
  PxVec3 getImaginaryPart() const { return PxVec3(x, y, z); }

  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
  // Stricter than isSane: a length of 1.005 fails here and passes there.
  bool isUnit() const { return isFinite() && std::fabs(magnitude() - 1) < 1e-4f; }
  bool isSane() const { return isFinite() && std::fabs(magnitude() - 1) < 1e-2f; }

  // This rotation after q: (this * q).rotate(v) == rotate(q.rotate(v)).
  PxQuat operator*(const PxQuat& q) const {
    return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                  w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
  }
  // The negated quaternion is the same rotation, yet operator== tells the two apart.
  PxQuat operator-() const { return PxQuat(-x, -y, -z, -w); }

  // Expands the quaternion product into two cross products. For a quarter turn about z and v = (1,
  // 0, 0), t is (0, 1.4142, 0), t * w is (0, 1, 0) and u.cross(t) is (-1, 0, 0), which sum with v
  // to (0, 1, 0).
  PxVec3 rotate(const PxVec3& v) const {
    const PxVec3 u(x, y, z);
    const PxVec3 t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
  }
  PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }

  PxVec3 getBasisVector0() const { return rotate(PxVec3(1, 0, 0)); }
  PxVec3 getBasisVector1() const { return rotate(PxVec3(0, 1, 0)); }
  PxVec3 getBasisVector2() const { return rotate(PxVec3(0, 0, 1)); }
};

class PxTransform {
 public:
  PxQuat q;
  PxVec3 p;

  PxTransform() : q(PxIdentity), p(0) {}
  PxTransform(PxIDENTITY) : q(PxIdentity), p(0) {}
  explicit PxTransform(const PxVec3& position) : q(PxIdentity), p(position) {}
  explicit PxTransform(const PxQuat& orientation) : q(orientation), p(0) {}
  PxTransform(PxReal x, PxReal y, PxReal z, const PxQuat& orientation = PxQuat(PxIdentity))
      : q(orientation), p(x, y, z) {}
  PxTransform(const PxVec3& position, const PxQuat& orientation) : q(orientation), p(position) {}

  bool operator==(const PxTransform& t) const { return p == t.p && q == t.q; }
  bool operator!=(const PxTransform& t) const { return !(*this == t); }

  PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
  // Undoes transform in reverse order: the translation comes off before the rotation is turned
  // back.
  PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
  PxVec3 rotate(const PxVec3& v) const { return q.rotate(v); }
  PxVec3 rotateInv(const PxVec3& v) const { return q.rotateInv(v); }
  // This pose applied after t.
  PxTransform transform(const PxTransform& t) const { return PxTransform(q.rotate(t.p) + p, q * t.q); }
  PxTransform operator*(const PxTransform& t) const { return transform(t); }
  // The translation must be turned back too, not just negated. With p = (1, 0, 0) and a quarter
  // turn about z, the inverse has p = (0, 1, 0).
  PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }
  PxTransform getNormalized() const { return PxTransform(p, q.getNormalized()); }

  bool isFinite() const { return p.isFinite() && q.isFinite(); }
  bool isValid() const { return p.isFinite() && q.isUnit(); }
  bool isSane() const { return p.isFinite() && q.isSane(); }
};

}  // namespace physx
