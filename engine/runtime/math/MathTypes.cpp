/*
 * Carries out the math types' operations by loading the operands into SSE registers, running a
 * DirectXMath function and storing the result in a new value. Only Normalize changes its object.
 * Matrix already holds registers, so it is passed on directly. The stream operators share
 * WriteFour and also give scripts their tostring texts.
 */
#include "runtime/math/MathTypes.h"
#include <algorithm>
#include <cmath>
#include <ostream>

using namespace DirectX;

float Vector::Length() const { return XMVectorGetX(XMVector3Length(Load())); }

float Vector::LengthSq() const { return XMVectorGetX(XMVector3LengthSq(Load())); }

// (3, 0, 4, 8) has the 3D length 5 and becomes (0.6, 0, 0.8, 1.6).
Vector Vector::Normalized() const { return Vector(XMVector3Normalize(Load())); }

void Vector::Normalize() { *this = Normalized(); }

Quaternion Quaternion::Inverse() const { return Quaternion(XMQuaternionInverse(Load())); }

Vector Quaternion::EulerAngles() const {
  // The rotation matrix of roll, then pitch, then yaw has -sin(pitch) at
  // [2][1], cos(pitch)(sin yaw, cos yaw) at [2][0] and [2][2] and
  // cos(pitch)(sin roll, cos roll) at [0][1] and [1][1]; these are those
  // entries written in the quaternion's components.
  const float sinPitch = std::clamp(2.0f * (x * w - y * z), -1.0f, 1.0f);
  // Rounding can carry the sine slightly past 1, where asin would return NaN; the clamp above
  // prevents that.
  const float pitch = std::asin(sinPitch);
  const float yaw = std::atan2(2.0f * (x * z + y * w), 1.0f - 2.0f * (x * x + y * y));
  const float roll = std::atan2(2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z));
  // The same lane order that FromEuler reads, so the result can be passed straight back to it.
  return Vector(pitch, yaw, roll, 0.0f);
}

Quaternion Quaternion::FromEuler(const Vector& angles) {
  return Quaternion(XMQuaternionRotationRollPitchYawFromVector(angles.Load()));
}

// The null argument declines the determinant, so nothing here can tell a singular matrix from
// another.
Matrix Matrix::Inverse() const { return Matrix(XMMatrixInverse(nullptr, *this)); }

// Both indices must lie in 0 to 3.
float Matrix::At(int row, int column) const { return XMVectorGetByIndex(r[row], static_cast<std::size_t>(column)); }

Vector operator+(const Vector& a, const Vector& b) { return Vector(XMVectorAdd(a.Load(), b.Load())); }

Vector operator-(const Vector& a, const Vector& b) { return Vector(XMVectorSubtract(a.Load(), b.Load())); }

// Subtracting from zero, unlike flipping the sign, turns 0 into 0 and not into -0.
Vector operator-(const Vector& v) { return Vector(XMVectorSubtract(XMVectorZero(), v.Load())); }

Vector operator*(const Vector& a, const Vector& b) { return Vector(XMVectorMultiply(a.Load(), b.Load())); }

Vector operator*(const Vector& v, float s) { return Vector(XMVectorScale(v.Load(), s)); }

Vector operator*(float s, const Vector& v) { return v * s; }

// Clears w: the identity turns (1, 2, 3, 4) into (1, 2, 3, 0).
Vector operator*(const Vector& v, const Quaternion& q) { return Vector(XMVector3Rotate(v.Load(), q.Load())); }

Vector operator*(const Quaternion& q, const Vector& v) { return v * q; }

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  return Quaternion(XMQuaternionMultiply(a.Load(), b.Load()));
}

// The matrix is written first, but the vector is multiplied as a row from the left, so the
// matrix's last row, scaled by w, is the translation.
Vector operator*(const Matrix& m, const Vector& v) { return Vector(XMVector4Transform(v.Load(), m)); }

namespace {

// Returns the stream so that the matrix operator can add its line feed.
std::ostream& WriteFour(std::ostream& out, const char* open, float a, float b, float c, float d) {
  return out << open << a << ", " << b << ", " << c << ", " << d << " >";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Vector& v) { return WriteFour(out, "< ", v.x, v.y, v.z, v.w); }

std::ostream& operator<<(std::ostream& out, const Quaternion& q) { return WriteFour(out, "Q< ", q.x, q.y, q.z, q.w); }

// Walks the columns, so a translation, held in the last row, shows as the last number of each
// line. The final line ends in a line feed too.
std::ostream& operator<<(std::ostream& out, const Matrix& m) {
  for (int column = 0; column < 4; ++column) {
    WriteFour(out, "< ", m.At(0, column), m.At(1, column), m.At(2, column), m.At(3, column)) << '\n';
  }
  return out;
}

bool IsNonFinite(FXMVECTOR v) { return XMVector4IsNaN(v) || XMVector4IsInfinite(v); }
