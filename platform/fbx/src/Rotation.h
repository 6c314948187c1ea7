/*
 * Converts between matrices, Euler angles and quaternions and interpolates the latter, so that
 * rotation keys can be blended and put back into a matrix. Matrices hold the image of each axis in
 * a row and the translation in the last row, so both conversions transpose to and from the
 * column-vector form used in the formulas. Results pass through Normalized, which absorbs rounding
 * errors.
 */
#pragma once
// Quaternions for animated rotations, in the matrix layout of FbxAMatrix.
#include <cmath>
#include "fbx/FbxDetail.h"
#include "fbx/FbxMath.h"

namespace fbx_detail {

inline Quaternion Normalized(Quaternion q) {
  const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // The negated test also catches NaN. A zero, infinite or NaN length gives the default quaternion
  // instead of a division that spreads bad values.
  if (!(length > 0.0) || !std::isfinite(length)) return Quaternion{};
  return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

// The rotation of a matrix whose rows are the (scaled) images of the axes.
inline Quaternion QuaternionFromMatrix(const FbxAMatrix& matrix) {
  const FbxVector4 scaling = matrix.GetS();
  // r[i][j]: the rotation acting on column vectors.
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    // Dividing by the axis length leaves pure rotation; an axis scaled to zero gives a zero column
    // rather than a division by zero.
    for (int j = 0; j < 3; ++j) r[i][j] = scaling[j] != 0.0 ? matrix.Get(j, i) / scaling[j] : 0.0;
  }
  Quaternion q;
  const double trace = r[0][0] + r[1][1] + r[2][2];
  // The branches pick a large component to divide by, keeping s away from zero. The identity has
  // trace 3, so s is 4 and w is 1; a half turn about x has trace -1 and takes the next branch,
  // with s 4 and x 1.
  if (trace > 0.0) {
    const double s = std::sqrt(trace + 1.0) * 2.0;
    q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25 * s};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
    q = {0.25 * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
  } else if (r[1][1] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
    q = {(r[0][1] + r[1][0]) / s, 0.25 * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
  } else {
    const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
    q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25 * s, (r[1][0] - r[0][1]) / s};
  }
  return Normalized(q);
}

inline Quaternion QuaternionFromEuler(const FbxVector4& degrees) {
  return QuaternionFromMatrix(FbxAMatrix(FbxVector4(0, 0, 0), degrees, FbxVector4(1, 1, 1)));
}

// translation * rotation * scaling.
inline FbxAMatrix MatrixFromTRS(const FbxVector4& t, Quaternion q, const FbxVector4& s) {
  q = Normalized(q);
  const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  const double r[3][3] = {
      {1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
      {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
      {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)},
  };
  FbxAMatrix m;
  for (int row = 0; row < 3; ++row) {
    // Indices are swapped to store axis images as rows, and each row takes its own axis's scale.
    for (int c = 0; c < 3; ++c) m[row][c] = r[c][row] * s[row];
    m[row][3] = 0.0;
  }
  for (int c = 0; c < 3; ++c) m[3][c] = t[c];
  m[3][3] = 1.0;
  return m;
}

// Along the shorter arc.
inline Quaternion Slerp(Quaternion a, Quaternion b, double f) {
  double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation, so flipping b when the dot product is negative picks the
  // shorter way round.
  if (dot < 0.0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  double wa = 1.0 - f, wb = f;
  // Close to parallel, the sine nears zero, so the plain linear weights stay in use. At a right
  // angle between a and b and f 0.5, both weights are about 0.707.
  if (dot < 0.9995) {
    const double angle = std::acos(dot);
    const double sine = std::sin(angle);
    wa = std::sin((1.0 - f) * angle) / sine;
    wb = std::sin(f * angle) / sine;
  }
  return Normalized({wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

}  // namespace fbx_detail
