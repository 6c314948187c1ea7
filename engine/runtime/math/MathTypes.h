#pragma once
// The engine's vector, quaternion and matrix: DirectXMath values that pass
// unchanged between components, the renderer and Lua.
#include <iosfwd>
#include "xmath/XMath.h"

// Four floats; operations are three-dimensional (w ignored) unless named
// otherwise.
class alignas(16) Vector : public DirectX::XMFLOAT4A {
 public:
  Vector() : XMFLOAT4A(0.0f, 0.0f, 0.0f, 0.0f) {}
  Vector(float x_, float y_, float z_, float w_) : XMFLOAT4A(x_, y_, z_, w_) {}
  explicit Vector(DirectX::FXMVECTOR v) { DirectX::XMStoreFloat4A(this, v); }

  DirectX::XMVECTOR Load() const { return DirectX::XMLoadFloat4A(this); }

  float Length() const;
  float LengthSq() const;
  // Every lane, w included, divided by the 3D length; zero stays zero, an
  // infinite length gives NaNs.
  Vector Normalized() const;
  void Normalize();
};

// x, y, z, w with w the scalar part.
class alignas(16) Quaternion {
 public:
  Quaternion() = default;
  Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  explicit Quaternion(const Vector& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
  explicit Quaternion(DirectX::FXMVECTOR q) { _mm_store_ps(&x, q); }

  DirectX::XMVECTOR Load() const { return _mm_load_ps(&x); }

  // Zero for a quaternion of (nearly) zero length.
  Quaternion Inverse() const;
  // (pitch about X, yaw about Y, roll about Z, 0): the angles that
  // FromEuler turns back into this rotation.
  Vector EulerAngles() const;
  static Quaternion FromEuler(const Vector& angles);

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

// Row-major, row vectors: a point is transformed as v times M.
class alignas(16) Matrix : public DirectX::XMMATRIX {
 public:
  Matrix() : XMMATRIX(DirectX::XMMatrixIdentity()) {}
  Matrix(const DirectX::XMMATRIX& m) : XMMATRIX(m) {}

  // Not checked for singularity: a singular matrix gives infinities and NaNs.
  Matrix Inverse() const;
  float At(int row, int column) const;
};

static_assert(sizeof(Vector) == 16 && sizeof(Quaternion) == 16 && sizeof(Matrix) == 64);

// Component-wise on all four lanes.
Vector operator+(const Vector& a, const Vector& b);
Vector operator-(const Vector& a, const Vector& b);
Vector operator-(const Vector& v);
Vector operator*(const Vector& a, const Vector& b);
Vector operator*(const Vector& v, float s);
Vector operator*(float s, const Vector& v);
// The vector rotated by the quaternion, in either order.
Vector operator*(const Vector& v, const Quaternion& q);
Vector operator*(const Quaternion& q, const Vector& v);
// a * b: the rotation a followed by b.
Quaternion operator*(const Quaternion& a, const Quaternion& b);
// The vector (all four lanes) transformed by the matrix.
Vector operator*(const Matrix& m, const Vector& v);

// "< x, y, z, w >", "Q< x, y, z, w >", and for a matrix its columns as four
// such lines.
std::ostream& operator<<(std::ostream& out, const Vector& v);
std::ostream& operator<<(std::ostream& out, const Quaternion& q);
std::ostream& operator<<(std::ostream& out, const Matrix& m);

// True when any of the four lanes is NaN or infinite.
bool IsNonFinite(DirectX::FXMVECTOR v);
