/*
 * Gives bounds-checked access to a geometry's layers, deformers, clusters and polygons, and
 * computes normals. Polygons lie in two flat arrays: corners_ holds a control point index for each
 * corner, and starts_ holds each polygon's first position in it plus a closing end position.
 * Normals and UVs are found through a corner's position in corners_ or through its control point,
 * depending on the mapping. GenerateNormals reads the same arrays and writes its result to layer
 * 0, where GetPolygonVertexNormal looks.
 */
#include <algorithm>
#include <cmath>
#include <string_view>
#include "Access.h"
#include "fbx/FbxMesh.h"

using fbx_detail::Access;

FbxLayer* FbxLayerContainer::GetLayer(int index) const {
  if (index < 0 || index >= GetLayerCount()) return nullptr;
  return layers_[static_cast<size_t>(index)].get();
}

// An empty vector's data() need not be null, so the empty case is spelled out for callers that
// test the pointer.
FbxVector4* FbxGeometryBase::GetControlPoints() const { return points_.empty() ? nullptr : points_.data(); }

FbxVector4 FbxGeometryBase::GetControlPointAt(int index) const {
  if (index < 0 || index >= GetControlPointsCount()) return FbxVector4();
  return points_[static_cast<size_t>(index)];
}

// --- Deformers ----------------------------------------------------------------

int FbxGeometry::GetDeformerCount(FbxDeformer::EDeformerType type) const {
  return static_cast<int>(std::count_if(deformers_.begin(), deformers_.end(),
                                        [&](const FbxDeformer* d) { return d->GetDeformerType() == type; }));
}

// The index runs over deformers of every type; the overload below counts only those of the
// requested type.
FbxDeformer* FbxGeometry::GetDeformer(int index, FbxStatus* status) const {
  if (index < 0 || index >= GetDeformerCount()) {
    if (status) status->SetCode(FbxStatus::eIndexOutOfRange, "Index out of range");
    return nullptr;
  }
  if (status) status->Clear();
  return deformers_[static_cast<size_t>(index)];
}

FbxDeformer* FbxGeometry::GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status) const {
  if (index >= 0) {
    for (FbxDeformer* deformer : deformers_) {
      // The type test comes first so that only matching deformers use up the index. For types A,
      // B, A, index 1 of type A gives the third entry.
      if (deformer->GetDeformerType() == type && index-- == 0) {
        if (status) status->Clear();
        return deformer;
      }
    }
  }
  if (status) status->SetCode(FbxStatus::eIndexOutOfRange, "Index out of range");
  return nullptr;
}

void FbxGeometry::Disconnect(FbxObject* gone) {
  FbxNodeAttribute::Disconnect(gone);
  // Later deformers move down, so indices held by a caller may name a different deformer
  // afterwards.
  std::erase(deformers_, gone);
}

FbxCluster* FbxSkin::GetCluster(int index) const {
  if (index < 0 || index >= GetClusterCount()) return nullptr;
  return clusters_[static_cast<size_t>(index)];
}

void FbxSkin::Disconnect(FbxObject* gone) {
  FbxDeformer::Disconnect(gone);
  std::erase(clusters_, gone);
}

// Copies into the caller's matrix and returns that same matrix, not a reference to the stored one.
FbxAMatrix& FbxCluster::GetTransformMatrix(FbxAMatrix& matrix) const {
  matrix = transform_;
  return matrix;
}

FbxAMatrix& FbxCluster::GetTransformLinkMatrix(FbxAMatrix& matrix) const {
  matrix = transformLink_;
  return matrix;
}

int* FbxCluster::GetControlPointIndices() const { return indices_.empty() ? nullptr : indices_.data(); }

double* FbxCluster::GetControlPointWeights() const { return weights_.empty() ? nullptr : weights_.data(); }

void FbxCluster::Disconnect(FbxObject* gone) {
  FbxObject::Disconnect(gone);
  // Only the link is dropped; the cluster keeps its indices, weights and matrices.
  if (link_ == gone) link_ = nullptr;
}

// --- Polygons -----------------------------------------------------------------

bool FbxMesh::IsTriangleMesh() const {
  // Adding to p rather than subtracting from size() avoids unsigned wraparound when starts_ is
  // empty. A mesh without polygons counts as triangular.
  for (size_t p = 0; p + 1 < starts_.size(); ++p) {
    if (starts_[p + 1] - starts_[p] != 3) return false;
  }
  return true;
}

int FbxMesh::GetPolygonSize(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  // With starts_ holding 0, 3, 7, polygon 1 has 7 - 3 = 4 corners. An index out of range gives -1,
  // which no valid polygon has.
  return starts_[static_cast<size_t>(polygon) + 1] - starts_[static_cast<size_t>(polygon)];
}

int FbxMesh::GetPolygonVertex(int polygon, int corner) const {
  const int size = GetPolygonSize(polygon);
  if (size < 0 || corner < 0 || corner >= size) return -1;
  // With starts_ holding 0, 3, 7, corner 2 of polygon 1 is corners_[3 + 2].
  return corners_[static_cast<size_t>(starts_[static_cast<size_t>(polygon)] + corner)];
}

// Returns a position in the array from GetPolygonVertices, not a control point index.
int FbxMesh::GetPolygonVertexIndex(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  return starts_[static_cast<size_t>(polygon)];
}

int* FbxMesh::GetPolygonVertices() const { return corners_.empty() ? nullptr : corners_.data(); }

bool FbxMesh::GetPolygonVertexNormal(int polygon, int corner, FbxVector4& normal) const {
  const FbxLayer* layer = GetLayer(0);
  const FbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
  const int size = GetPolygonSize(polygon);
  if (!normals || size < 0 || corner < 0 || corner >= size) return false;
  const int cornerIndex = starts_[static_cast<size_t>(polygon)] + corner;
  // Mapping by control point goes through the corner's point index; any other mode is read as one
  // normal per corner.
  const int index = normals->GetMappingMode() == FbxLayerElement::eByControlPoint
                        ? corners_[static_cast<size_t>(cornerIndex)]
                        : cornerIndex;
  if (index < 0 || index >= normals->GetDirectArray().GetCount()) return false;
  normal = normals->GetDirectArray().GetAt(index);
  return true;
}

// The first layer whose UV set has this name decides the result. True means the set was found,
// even when the corner has no UV in it: then unmapped is set and uv is a default value. On false
// neither output is written.
bool FbxMesh::GetPolygonVertexUV(int polygon, int corner, const char* uvSetName, FbxVector2& uv, bool& unmapped) const {
  const int size = GetPolygonSize(polygon);
  if (!uvSetName || size < 0 || corner < 0 || corner >= size) return false;
  for (int l = 0; l < GetLayerCount(); ++l) {
    const FbxLayerElementUV* uvs = GetLayer(l)->GetUVs();
    if (!uvs || std::string_view(uvs->GetName()) != uvSetName) continue;
    const int index = uvs->GetIndexArray().GetAt(starts_[static_cast<size_t>(polygon)] + corner);
    unmapped = index < 0 || index >= uvs->GetDirectArray().GetCount();
    uv = unmapped ? FbxVector2() : uvs->GetDirectArray().GetAt(index);
    return true;
  }
  return false;
}

void FbxMesh::GetUVSetNames(FbxStringList& names) const {
  names.Clear();
  for (int l = 0; l < GetLayerCount(); ++l) {
    if (const FbxLayerElementUV* uvs = GetLayer(l)->GetUVs()) names.Add(uvs->GetName());
  }
}

// --- Normals ------------------------------------------------------------------

namespace {

// Newell's normal: sound for concave and slightly non-planar polygons.
FbxVector4 PolygonNormal(const std::vector<FbxVector4>& corners) {
  FbxVector4 normal(0, 0, 0, 0);
  for (size_t i = 0; i < corners.size(); ++i) {
    const FbxVector4& a = corners[i];
    const FbxVector4& b = corners[(i + 1) % corners.size()];
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  // For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge adds to the sum, (1 - 0)
  // * (1 + 1) = 2 on Z, which normalizes to (0, 0, 1). A polygon without area stays at zero.
  normal.Normalize();
  return normal;
}

// Angle at the corner in radians, from 0 to pi. A neighbour that coincides with the corner gives
// 0, so it adds no weight.
double CornerAngle(const FbxVector4& previous, const FbxVector4& corner, const FbxVector4& next) {
  FbxVector4 a = previous - corner, b = next - corner;
  const double lengths = a.Length() * b.Length();
  if (!(lengths > 0.0)) return 0.0;
  return std::acos(std::clamp(a.DotProduct(b) / lengths, -1.0, 1.0));
}

}  // namespace

// Computes one flat normal per polygon, then stores it at each corner or blends it into smooth
// normals per control point. False means some polygon named a control point that does not exist;
// the normals of the others are stored all the same.
bool FbxMesh::GenerateNormals(bool overwrite, bool byCtrlPoint, bool clockwise) {
  FbxLayer* existing = GetLayer(0);
  // Existing normals are kept whatever their mapping, even if byCtrlPoint asks for the other one.
  if (!overwrite && existing && existing->GetNormals()) return true;

  const auto& points = Access::Points(this);
  const int pointCount = GetControlPointsCount();
  bool complete = true;
  // Zeros remain for points that no usable polygon touches and, in perCorner, for the corners of
  // skipped polygons.
  std::vector<FbxVector4> perPoint(points.size(), FbxVector4(0, 0, 0, 0));
  std::vector<FbxVector4> perCorner(corners_.size(), FbxVector4(0, 0, 0, 0));
  std::vector<FbxVector4> corners;
  for (int p = 0; p < GetPolygonCount(); ++p) {
    const int start = starts_[static_cast<size_t>(p)];
    const int size = GetPolygonSize(p);
    corners.clear();
    bool valid = true;
    for (int k = 0; k < size; ++k) {
      const int point = corners_[static_cast<size_t>(start + k)];
      if (point < 0 || point >= pointCount) {
        valid = false;
        break;
      }
      corners.push_back(points[static_cast<size_t>(point)]);
    }
    if (!valid) {
      complete = false;
      continue;
    }
    // Too few corners for a face: skipped without making the result false.
    if (size < 3) continue;
    FbxVector4 normal = PolygonNormal(corners);
    if (clockwise) normal = normal * -1.0;
    normal[3] = 0.0;
    for (int k = 0; k < size; ++k) {
      perCorner[static_cast<size_t>(start + k)] = normal;
      // Weighting by angle keeps the result independent of how a face is cut up: a square's corner
      // split into two 45 degree triangle corners adds as much as the whole 90 degree corner.
      const double angle = CornerAngle(corners[static_cast<size_t>((k + size - 1) % size)],
                                       corners[static_cast<size_t>(k)], corners[static_cast<size_t>((k + 1) % size)]);
      FbxVector4& sum = perPoint[static_cast<size_t>(corners_[static_cast<size_t>(start + k)])];
      sum = sum + normal * angle;
    }
  }
  for (FbxVector4& normal : perPoint) {
    normal.Normalize();
    normal[3] = 0.0;
  }

  FbxLayer* layer = Access::Layer(this, 0);
  FbxLayerElementNormal* normals =
      Access::MakeNormals(layer, byCtrlPoint ? FbxLayerElement::eByControlPoint : FbxLayerElement::eByPolygonVertex);
  // Each array's length fits its mapping: one entry per control point, or one per entry of
  // corners_.
  Access::Items(normals->GetDirectArray()) = byCtrlPoint ? std::move(perPoint) : std::move(perCorner);
  return complete;
}
