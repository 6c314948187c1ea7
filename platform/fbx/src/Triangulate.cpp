/*
 * Cuts the polygons of meshes into triangles in place. Each polygon is projected onto a plane and
 * clipped ear by ear, or cut as a fan when it is too large or has no area. While the new corners
 * are written, two lists record which old corner and which old polygon each one came from, and
 * Remap uses them to carry normals, UVs and material slots over. The points themselves never
 * change, so data mapped in other ways can stay as it is.
 */
#include <array>
#include <cmath>
#include <numeric>
#include <set>
#include "Access.h"
#include "fbx/FbxImporter.h"
#include "fbx/FbxMesh.h"

using fbx_detail::Access;

namespace {

// Ear clipping costs the cube of the corner count at worst; larger polygons
// are cut as a fan.
constexpr size_t kEarClippingLimit = 512;

struct Point2 {
  double x, y;
};

// Twice the signed area of abc, positive when it runs counter-clockwise: (0,0), (1,0), (0,1) gives
// 1.
double Cross(const Point2& a, const Point2& b, const Point2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool Same(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// Inside or on the boundary of the counter-clockwise triangle abc.
bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

using Triangle = std::array<int, 3>;

void Fan(size_t size, std::vector<Triangle>& triangles) {
  // Five corners give 0-1-2, 0-2-3 and 0-3-4. Writing k + 1 < size avoids the unsigned wrap that
  // size - 1 would have at zero.
  for (size_t k = 1; k + 1 < size; ++k) triangles.push_back({0, static_cast<int>(k), static_cast<int>(k + 1)});
}

// Triangles of one polygon of three or more corners, as corner numbers within
// it, in the polygon's winding.
void Clip(const std::vector<FbxVector4>& corners, std::vector<Triangle>& triangles) {
  const size_t size = corners.size();
  // Sums over all edges, so it also works for concave and slightly bent polygons, where a single
  // corner could mislead. A counter-clockwise unit square in the xy plane gives (0, 0, 2), twice
  // its area.
  FbxVector4 normal(0, 0, 0, 0);
  for (size_t i = 0; i < size; ++i) {
    const FbxVector4& a = corners[i];
    const FbxVector4& b = corners[(i + 1) % size];
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  int axis = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::abs(normal[i]) > std::abs(normal[axis])) axis = i;
  }
  if (!(std::abs(normal[axis]) > 0.0) || size > kEarClippingLimit) {
    Fan(size, triangles);
    return;
  }
  // Dropping the dominant axis keeps the winding when the other two follow in
  // cyclic order; a negative normal mirrors one of them.
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  const double mirror = normal[axis] > 0.0 ? 1.0 : -1.0;
  std::vector<Point2> flat(size);
  for (size_t i = 0; i < size; ++i) flat[i] = {corners[i][u], corners[i][v] * mirror};

  // Corner numbers not yet cut off, in outline order. Each round removes one, so n corners end as
  // n - 2 triangles.
  std::vector<int> left(size);
  std::iota(left.begin(), left.end(), 0);
  size_t at = 0;
  while (left.size() > 3) {
    const size_t count = left.size();
    bool clipped = false;
    // The search goes on from the last cut instead of from corner 0, and tries each remaining
    // corner once.
    for (size_t tried = 0; tried < count; ++tried, at = (at + 1) % count) {
      const int a = left[(at + count - 1) % count], b = left[at], c = left[(at + 1) % count];
      const Point2 &pa = flat[static_cast<size_t>(a)], &pb = flat[static_cast<size_t>(b)],
                   &pc = flat[static_cast<size_t>(c)];
      // The flattened outline runs counter-clockwise, so a corner that bends inwards or is
      // straight cannot be an ear.
      if (!(Cross(pa, pb, pc) > 0.0)) continue;
      bool ear = true;
      for (const int other : left) {
        if (other == a || other == b || other == c) continue;
        const Point2& p = flat[static_cast<size_t>(other)];
        // An outline may visit the same point twice. Such a twin lies on the triangle's boundary
        // and would block the ear, though it does not reach into it.
        if (Same(p, pa) || Same(p, pb) || Same(p, pc)) continue;
        if (InTriangle(p, pa, pb, pc)) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      triangles.push_back({a, b, c});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
      clipped = true;
      break;
    }
    if (!clipped) {
      // No ear in a self-intersecting or degenerate outline: cut one anyway.
      at %= left.size();
      const size_t n = left.size();
      triangles.push_back({left[(at + n - 1) % n], left[at], left[(at + 1) % n]});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Cutting the last entry leaves the position one past the end, so it wraps to 0.
    at %= left.size();
  }
  triangles.push_back({left[0], left[1], left[2]});
}

// Each source list gives, per new corner or new triangle, the old position to copy from. With an
// index array only the indices are rewritten and the direct values stay put; an index array that
// is too short yields -1 for the missing entries.
template <class T>
void Remap(FbxLayerElementTemplate<T>* element, const std::vector<int>& cornerSource,
           const std::vector<int>& polygonSource) {
  if (!element) return;
  const std::vector<int>* source = nullptr;
  if (element->GetMappingMode() == FbxLayerElement::eByPolygonVertex) source = &cornerSource;
  if (element->GetMappingMode() == FbxLayerElement::eByPolygon) source = &polygonSource;
  if (!source) return;
  if (element->GetReferenceMode() == FbxLayerElement::eDirect) {
    auto& items = Access::Items(element->GetDirectArray());
    std::vector<T> remapped;
    remapped.reserve(source->size());
    for (const int from : *source) remapped.push_back(element->GetDirectArray().GetAt(from));
    items = std::move(remapped);
  } else {
    auto& items = Access::Items(element->GetIndexArray());
    std::vector<int> remapped;
    remapped.reserve(source->size());
    for (const int from : *source) {
      remapped.push_back(from < element->GetIndexArray().GetCount() ? element->GetIndexArray().GetAt(from) : -1);
    }
    items = std::move(remapped);
  }
}

// Returns false when a polygon could not be cut because it has fewer than three corners or a point
// number out of range. Such a polygon is copied unchanged, and the others are still cut.
bool TriangulateMesh(FbxMesh* mesh) {
  if (mesh->IsTriangleMesh()) return true;
  const auto& points = Access::Points(mesh);
  const auto& corners = Access::Corners(mesh);
  // The new lists are built apart, because corners refers to the mesh's own array and is read
  // until the loop ends. newStarts begins with 0 and then gets the end of each polygon.
  std::vector<int> newCorners, newStarts{0}, cornerSource, polygonSource;
  bool complete = true;
  std::vector<FbxVector4> positions;
  std::vector<Triangle> triangles;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    const int start = mesh->GetPolygonVertexIndex(p);
    const int size = mesh->GetPolygonSize(p);
    positions.clear();
    bool valid = size >= 3;
    for (int k = 0; valid && k < size; ++k) {
      const int point = corners[static_cast<size_t>(start + k)];
      valid = point >= 0 && point < static_cast<int>(points.size());
      if (valid) positions.push_back(points[static_cast<size_t>(point)]);
    }
    triangles.clear();
    if (size == 3 || !valid) {
      if (size != 3) complete = false;
      for (int k = 0; k < size; ++k) {
        newCorners.push_back(corners[static_cast<size_t>(start + k)]);
        cornerSource.push_back(start + k);
      }
      newStarts.push_back(static_cast<int>(newCorners.size()));
      polygonSource.push_back(p);
      continue;
    }
    // Clip numbers corners within the polygon, so start is added back. A convex quad gives 3-0-1
    // and 1-2-3; starting at corner 4, its sources are 7, 4, 5, 5, 6, 7.
    Clip(positions, triangles);
    for (const Triangle& triangle : triangles) {
      for (const int k : triangle) {
        newCorners.push_back(corners[static_cast<size_t>(start + k)]);
        cornerSource.push_back(start + k);
      }
      newStarts.push_back(static_cast<int>(newCorners.size()));
      polygonSource.push_back(p);
    }
  }
  for (int l = 0; l < mesh->GetLayerCount(); ++l) {
    FbxLayer* layer = mesh->GetLayer(l);
    Remap(layer->GetNormals(), cornerSource, polygonSource);
    Remap(layer->GetUVs(), cornerSource, polygonSource);
    Remap(layer->GetMaterials(), cornerSource, polygonSource);
  }
  Access::Corners(mesh) = std::move(newCorners);
  Access::Starts(mesh) = std::move(newStarts);
  return complete;
}

}  // namespace

FbxNodeAttribute* FbxGeometryConverter::Triangulate(FbxNodeAttribute* attribute, bool replace, bool) {
  FbxMesh* mesh = FbxCast<FbxMesh>(attribute);
  if (!mesh || !replace) return nullptr;
  // Null can also mean that some polygons stayed uncut; the mesh has been changed even then.
  return TriangulateMesh(mesh) ? mesh : nullptr;
}

bool FbxGeometryConverter::Triangulate(FbxScene* scene, bool replace, bool) {
  if (!scene || !replace) return false;
  bool complete = true;
  std::set<FbxMesh*> done;
  for (int i = 0; i < scene->GetNodeCount(); ++i) {
    FbxMesh* mesh = scene->GetNode(i)->GetMesh();
    // Nodes may share a mesh, so the set lets each be handled once. TriangulateMesh stands before
    // && complete, so one failure does not skip the meshes that follow.
    if (mesh && done.insert(mesh).second) complete = TriangulateMesh(mesh) && complete;
  }
  return complete;
}
