/*
 * Supplies the vector arithmetic of the API: PxVec3 for directions and single-precision points,
 * PxVec4 for four plain components, and PxExtendedVec3 for positions that need double precision.
 * All are small value types that start at zero, and their operators work component by component.
 * Double positions take float offsets directly, and the difference of two positions comes back as
 * a float vector.
 */
#pragma once
// Three- and four-component float vectors, and the double vector of
// character positions.
#include <cmath>
#include "physx/PxSimpleTypes.h"

namespace physx {

class PxVec3 {
 public:
  PxReal x, y, z;

  PxVec3() : x(0), y(0), z(0) {}
  PxVec3(PxZERO) : x(0), y(0), z(0) {}
  explicit PxVec3(PxReal a) : x(a), y(a), z(a) {}
  PxVec3(PxReal nx, PxReal ny, PxReal nz) : x(nx), y(ny), z(nz) {}

  // There is no range check; the index must be 0, 1 or 2.
  PxReal& operator[](unsigned index) { return (&x)[index]; }
  const PxReal& operator[](unsigned index) const { return (&x)[index]; }

  // Compares exactly, with no tolerance: 0 equals -0, and a vector holding a NaN is not even equal
  // to itself.
  bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const PxVec3& v) const { return !(*this == v); }

  PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
  PxVec3 operator+(const PxVec3& v) const { return PxVec3(x + v.x, y + v.y, z + v.z); }
  PxVec3 operator-(const PxVec3& v) const { return PxVec3(x - v.x, y - v.y, z - v.z); }
  PxVec3 operator*(PxReal f) const { return PxVec3(x * f, y * f, z * f); }
  PxVec3 operator/(PxReal f) const { return PxVec3(x / f, y / f, z / f); }
  PxVec3& operator+=(const PxVec3& v) {
    x += v.x, y += v.y, z += v.z;
    return *this;
  }
  PxVec3& operator-=(const PxVec3& v) {
    x -= v.x, y -= v.y, z -= v.z;
    return *this;
  }
  PxVec3& operator*=(PxReal f) {
    x *= f, y *= f, z *= f;
    return *this;
  }
  PxVec3& operator/=(PxReal f) {
    x /= f, y /= f, z /= f;
    return *this;
  }

  PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
  PxVec3 cross(const PxVec3& v) const { return PxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
  PxVec3 multiply(const PxVec3& v) const { return PxVec3(x * v.x, y * v.y, z * v.z); }
  // fmin returns the other operand when one is NaN, so a NaN component gives way to a number.
  // maximum behaves the same through fmax.
  PxVec3 minimum(const PxVec3& v) const { return PxVec3(std::fmin(x, v.x), std::fmin(y, v.y), std::fmin(z, v.z)); }
  PxVec3 maximum(const PxVec3& v) const { return PxVec3(std::fmax(x, v.x), std::fmax(y, v.y), std::fmax(z, v.z)); }
  PxVec3 abs() const { return PxVec3(std::fabs(x), std::fabs(y), std::fabs(z)); }
  PxReal minElement() const { return std::fmin(x, std::fmin(y, z)); }
  PxReal maxElement() const { return std::fmax(x, std::fmax(y, z)); }

  PxReal magnitudeSquared() const { return dot(*this); }
  // Finite components can still give an infinite length, because the squares are summed in float:
  // 2e19 squared is already past FLT_MAX.
  PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
  // Normalises in place and returns the old length; a zero vector stays zero.
  PxReal normalize() {
    const PxReal m = magnitude();
    if (m > 0) *this /= m;
    return m;
  }
  // Tests the squared length, so a zero vector, or one so short that its square underflows to 0,
  // comes back as zero rather than as a division by zero.
  PxVec3 getNormalized() const {
    const PxReal m = magnitudeSquared();
    return m > 0 ? *this * (1.0f / std::sqrt(m)) : PxVec3(0);
  }

  bool isZero() const { return x == 0 && y == 0 && z == 0; }
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
  // Allows for rounding: lengths within 0.0001 of 1 pass.
  bool isNormalized() const { return isFinite() && std::fabs(magnitude() - 1) < 1e-4f; }
};

inline PxVec3 operator*(PxReal f, const PxVec3& v) { return v * f; }

class PxVec4 {
 public:
  PxReal x, y, z, w;

  PxVec4() : x(0), y(0), z(0), w(0) {}
  PxVec4(PxReal nx, PxReal ny, PxReal nz, PxReal nw) : x(nx), y(ny), z(nz), w(nw) {}
  PxVec4(const PxVec3& v, PxReal nw) : x(v.x), y(v.y), z(v.z), w(nw) {}

  PxVec3 getXYZ() const { return PxVec3(x, y, z); }
  bool operator==(const PxVec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const PxVec4& v) const { return !(*this == v); }
};

// Double-precision position of a character controller.
struct PxExtendedVec3 {
  PxExtended x, y, z;

  PxExtendedVec3() : x(0), y(0), z(0) {}
  PxExtendedVec3(PxExtended nx, PxExtended ny, PxExtended nz) : x(nx), y(ny), z(nz) {}

  bool operator==(const PxExtendedVec3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const PxExtendedVec3& v) const { return !(*this == v); }
  // The float offset is widened and the sum is kept in double, so small moves are not lost far
  // from the origin.
  PxExtendedVec3 operator+(const PxVec3& v) const { return PxExtendedVec3(x + v.x, y + v.y, z + v.z); }
  PxExtendedVec3 operator-(const PxVec3& v) const { return PxExtendedVec3(x - v.x, y - v.y, z - v.z); }
  PxExtendedVec3& operator+=(const PxVec3& v) {
    x += v.x, y += v.y, z += v.z;
    return *this;
  }
  // Subtracts in double and narrows only the result. 100000.001 - 100000 keeps about 0.001,
  // whereas floats of that size lie about 0.008 apart.
  PxVec3 operator-(const PxExtendedVec3& v) const { return PxVec3(PxReal(x - v.x), PxReal(y - v.y), PxReal(z - v.z)); }
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// Narrows each component by itself, so precision is lost far from the origin: 100000.001 becomes
// 100000.
inline PxVec3 toVec3(const PxExtendedVec3& v) { return PxVec3(PxReal(v.x), PxReal(v.y), PxReal(v.z)); }

}  // namespace physx
