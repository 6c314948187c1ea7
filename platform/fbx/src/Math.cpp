/*
 * Implements four-component vectors and 4x4 affine matrices for transforms. Points are row
 * vectors: the first three rows hold the images of the axes, already scaled, and the last row
 * holds the translation. SetTRS composes a matrix from translation, Euler angles in degrees and
 * scaling, and GetT, GetR and GetS take it apart again under the same conventions, so a change to
 * one side needs the matching change to the other. Matrix products read right to left, with the
 * right operand applied first.
 */
#include "fbx/FbxMath.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Degrees per radian: dividing an angle by it gives radians, multiplying gives degrees.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Row-major product: with rows as basis vectors, a * b applies a first.
void Multiply(const double a[4][4], const double b[4][4], double out[4][4]) {
  // Built in a temporary because out may be one of the inputs: operator*= passes mData as both b
  // and out.
  double result[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
      result[r][c] = sum;
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[r][c] = result[r][c];
  }
}

}  // namespace

bool FbxVector4::operator==(const FbxVector4& other) const {
  return mData[0] == other.mData[0] && mData[1] == other.mData[1] && mData[2] == other.mData[2] &&
         mData[3] == other.mData[3];
}

FbxVector4 FbxVector4::operator+(const FbxVector4& other) const {
  return FbxVector4(mData[0] + other.mData[0], mData[1] + other.mData[1], mData[2] + other.mData[2],
                    mData[3] + other.mData[3]);
}

FbxVector4 FbxVector4::operator-(const FbxVector4& other) const {
  return FbxVector4(mData[0] - other.mData[0], mData[1] - other.mData[1], mData[2] - other.mData[2],
                    mData[3] - other.mData[3]);
}

FbxVector4 FbxVector4::operator*(double factor) const {
  return FbxVector4(mData[0] * factor, mData[1] * factor, mData[2] * factor, mData[3] * factor);
}

double FbxVector4::Length() const { return std::sqrt(DotProduct(*this)); }

// The fourth component is left out here and so in Length, while the sum, difference, scaling and
// equality operators include it.
double FbxVector4::DotProduct(const FbxVector4& other) const {
  return mData[0] * other.mData[0] + mData[1] * other.mData[1] + mData[2] * other.mData[2];
}

FbxVector4 FbxVector4::CrossProduct(const FbxVector4& other) const {
  return FbxVector4(mData[1] * other.mData[2] - mData[2] * other.mData[1],
                    mData[2] * other.mData[0] - mData[0] * other.mData[2],
                    mData[0] * other.mData[1] - mData[1] * other.mData[0], 0.0);
}

void FbxVector4::Normalize() {
  const double length = Length();
  // A zero, infinite or NaN length leaves the vector as it was, so a zero vector stays zero
  // instead of turning into NaN. The fourth component is not touched either way.
  if (length > 0.0 && std::isfinite(length)) {
    for (int i = 0; i < 3; ++i) mData[i] /= length;
  }
}

FbxAMatrix::FbxAMatrix() { SetIdentity(); }

FbxAMatrix::FbxAMatrix(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling) {
  SetTRS(translation, rotation, scaling);
}

FbxVector4 FbxAMatrix::GetRow(int row) const {
  return FbxVector4(mData[row][0], mData[row][1], mData[row][2], mData[row][3]);
}

FbxVector4 FbxAMatrix::GetColumn(int column) const {
  return FbxVector4(mData[0][column], mData[1][column], mData[2][column], mData[3][column]);
}

void FbxAMatrix::SetIdentity() {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) mData[r][c] = r == c ? 1.0 : 0.0;
  }
}

void FbxAMatrix::SetTRS(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling) {
  const double cx = std::cos(rotation[0] / kDegrees), sx = std::sin(rotation[0] / kDegrees);
  const double cy = std::cos(rotation[1] / kDegrees), sy = std::sin(rotation[1] / kDegrees);
  const double cz = std::cos(rotation[2] / kDegrees), sz = std::sin(rotation[2] / kDegrees);
  // Rows are the images of the axes under Rz * Ry * Rx (X applied first).
  const double rows[3][3] = {
      {cy * cz, cy * sz, -sy},
      {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
      {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy},
  };
  for (int r = 0; r < 3; ++r) {
    // Scaling whole rows means the scale acts before the rotation. With rotation (0, 0, 90) and
    // scaling (2, 3, 4) the rows become (0, 2, 0), (-3, 0, 0) and (0, 0, 4), up to rounding.
    for (int c = 0; c < 3; ++c) mData[r][c] = rows[r][c] * scaling[r];
    mData[r][3] = 0.0;
  }
  mData[3][0] = translation[0];
  mData[3][1] = translation[1];
  mData[3][2] = translation[2];
  mData[3][3] = 1.0;
}

void FbxAMatrix::SetT(const FbxVector4& translation) {
  for (int c = 0; c < 3; ++c) mData[3][c] = translation[c];
}

FbxVector4 FbxAMatrix::GetT() const { return FbxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0); }

FbxVector4 FbxAMatrix::GetS() const {
  FbxVector4 scaling;
  for (int r = 0; r < 3; ++r) scaling[r] = GetRow(r).Length();
  const FbxVector4 x = GetRow(0), y = GetRow(1), z = GetRow(2);
  // A negative triple product means the matrix mirrors. Row lengths cannot tell which axis was
  // flipped, so all three signs are turned, which leaves a proper rotation for GetR. A scaling of
  // (-1, 1, 1) therefore reads back as (-1, -1, -1), with a half turn about X.
  if (x.CrossProduct(y).DotProduct(z) < 0.0) {
    for (int r = 0; r < 3; ++r) scaling[r] = -scaling[r];
  }
  scaling[3] = 1.0;
  return scaling;
}

FbxVector4 FbxAMatrix::GetR() const {
  const FbxVector4 scaling = GetS();
  double m[3][3];
  for (int r = 0; r < 3; ++r) {
    // An axis scaled to zero has no direction left, so its row becomes zeros rather than a
    // division by zero.
    for (int c = 0; c < 3; ++c) m[r][c] = scaling[r] != 0.0 ? mData[r][c] / scaling[r] : 0.0;
  }
  // Inverse of SetTRS's rows: m[0][2] = -sin(y).
  const double sy = std::clamp(-m[0][2], -1.0, 1.0);
  double x, y, z;
  y = std::asin(sy);
  if (std::abs(sy) < 1.0 - 1e-12) {
    x = std::atan2(m[1][2], m[2][2]);
    z = std::atan2(m[0][1], m[0][0]);
  } else {
    // Gimbal lock: put the whole turn about X.
    z = 0.0;
    // With Y at 90 degrees only X minus Z can be recovered, and at -90 only X plus Z. Angles (30,
    // 90, 10) come back as (20, 90, 0), and (30, -90, 10) as (40, -90, 0).
    x = std::atan2(sy * m[1][0], m[1][1]);
  }
  return FbxVector4(x * kDegrees, y * kDegrees, z * kDegrees, 1.0);
}

// Reduces the left half of a 4x8 table to the identity while the right half, which starts as the
// identity, turns into the inverse. A matrix that cannot be inverted gives all zeros, not the
// identity.
FbxAMatrix FbxAMatrix::Inverse() const {
  // Gauss-Jordan elimination with partial pivoting.
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = mData[r][c];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  }
  FbxAMatrix result;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    }
    // Written as a negated comparison so that a NaN pivot also ends here.
    if (!(std::abs(a[pivot][col]) > 1e-300)) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) result.mData[r][c] = 0.0;
      }
      return result;
    }
    if (pivot != col) {
      for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
    }
    // Copied because the loop overwrites a[col][col] with 1 partway through the row; factor below
    // is copied for the same reason.
    const double scale = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double factor = a[r][col];
      if (factor == 0.0) continue;
      for (int c = 0; c < 8; ++c) a[r][c] -= factor * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) result.mData[r][c] = a[r][c + 4];
  }
  return result;
}

FbxAMatrix FbxAMatrix::Transpose() const {
  FbxAMatrix result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) result.mData[r][c] = mData[c][r];
  }
  return result;
}

FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& other) const {
  // this * other applies other first: other's rows times this.
  FbxAMatrix result;
  Multiply(other.mData, mData, result.mData);
  return result;
}

FbxAMatrix& FbxAMatrix::operator*=(const FbxAMatrix& other) {
  Multiply(other.mData, mData, mData);
  return *this;
}

// Exact comparison without tolerance, so matrices that differ only by rounding are unequal, and
// one holding a NaN is unequal even to itself.
bool FbxAMatrix::operator==(const FbxAMatrix& other) const {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (mData[r][c] != other.mData[r][c]) return false;
    }
  }
  return true;
}

// Transforms a position, translation included. The input's fourth component is ignored and there
// is no perspective divide.
FbxVector4 FbxAMatrix::MultT(const FbxVector4& point) const {
  FbxVector4 result;
  for (int c = 0; c < 3; ++c) {
    result[c] = point[0] * mData[0][c] + point[1] * mData[1][c] + point[2] * mData[2][c] + mData[3][c];
  }
  result[3] = 1.0;
  return result;
}

// Leaves out the translation but keeps the scaling, so a unit direction may come back with another
// length.
FbxVector4 FbxAMatrix::MultR(const FbxVector4& direction) const {
  FbxVector4 result;
  for (int c = 0; c < 3; ++c) {
    result[c] = direction[0] * mData[0][c] + direction[1] * mData[1][c] + direction[2] * mData[2][c];
  }
  result[3] = 0.0;
  return result;
}
