#pragma once
// Vectors and affine matrices in double precision.
//
// An FbxAMatrix is stored as the FBX SDK stores it: Get(row, column) with the
// translation in row 3 and the basis vectors in rows 0 to 2. Products read as
// in the SDK: A * B applies B first, then A, so a node's global matrix is
// parent * local.
#include "fbx/FbxCore.h"

class FBXSDK_DLL FbxVector2 {
 public:
  FbxVector2() : mData{0.0, 0.0} {}
  FbxVector2(double x, double y) : mData{x, y} {}
  double& operator[](int index) { return mData[index]; }
  const double& operator[](int index) const { return mData[index]; }
  bool operator==(const FbxVector2& other) const { return mData[0] == other.mData[0] && mData[1] == other.mData[1]; }
  bool operator!=(const FbxVector2& other) const { return !(*this == other); }

  double mData[2];
};

class FBXSDK_DLL FbxVector4 {
 public:
  FbxVector4() : mData{0.0, 0.0, 0.0, 1.0} {}
  FbxVector4(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}
  double& operator[](int index) { return mData[index]; }
  const double& operator[](int index) const { return mData[index]; }
  bool operator==(const FbxVector4& other) const;
  bool operator!=(const FbxVector4& other) const { return !(*this == other); }
  FbxVector4 operator+(const FbxVector4& other) const;
  FbxVector4 operator-(const FbxVector4& other) const;
  FbxVector4 operator*(double factor) const;
  // Of the first three components.
  double Length() const;
  double DotProduct(const FbxVector4& other) const;
  FbxVector4 CrossProduct(const FbxVector4& other) const;
  // Scales the first three components to length 1 (a zero vector stays zero).
  void Normalize();

  double mData[4];
};

class FBXSDK_DLL FbxAMatrix {
 public:
  // The identity.
  FbxAMatrix();
  // Translation * rotation * scaling; the rotation is Euler angles in degrees
  // applied about X, then Y, then Z.
  FbxAMatrix(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling);

  double Get(int row, int column) const { return mData[row][column]; }
  void Set(int row, int column, double value) { mData[row][column] = value; }
  double* operator[](int row) { return mData[row]; }
  const double* operator[](int row) const { return mData[row]; }
  FbxVector4 GetRow(int row) const;
  FbxVector4 GetColumn(int column) const;

  void SetIdentity();
  void SetTRS(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling);
  void SetT(const FbxVector4& translation);
  FbxVector4 GetT() const;
  // Euler angles in degrees (X, then Y, then Z) of the rotation part.
  FbxVector4 GetR() const;
  FbxVector4 GetS() const;

  // A matrix without an inverse gives all zeros.
  FbxAMatrix Inverse() const;
  FbxAMatrix Transpose() const;
  FbxAMatrix operator*(const FbxAMatrix& other) const;
  FbxAMatrix& operator*=(const FbxAMatrix& other);
  bool operator==(const FbxAMatrix& other) const;
  bool operator!=(const FbxAMatrix& other) const { return !(*this == other); }

  // The point (x, y, z) transformed: rotation, scaling and translation (w is
  // taken as 1 and returned as 1).
  FbxVector4 MultT(const FbxVector4& point) const;
  // The direction (x, y, z) rotated and scaled, without translation.
  FbxVector4 MultR(const FbxVector4& direction) const;

  double mData[4][4];
};
