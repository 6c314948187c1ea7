// Cooking: mesh descriptions into our cooked bytes.
#include <LinearMath/btConvexHullComputer.h>
#include <algorithm>
#include <cstring>
#include "CookedFormat.h"
#include "Foundation.h"

namespace physx::detail {
namespace {

// Returns false so that callers can report and leave in one statement. The reported file and line
// are those of this helper, so what is needed to tell which cooking method failed.
bool Fail(const char* what, const char* message) {
  Report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCooking::%s: %s", what, message);
  return false;
}

// The stream must take each piece whole: unlike reading, a short write is an error and is not
// retried. Pieces are capped at 2^30 bytes so that the size fits the PxU32 of write. Bytes already
// written stay in the stream after a failure.
bool WriteAll(PxOutputStream& stream, const std::vector<PxU8>& bytes, const char* what) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const PxU32 n = PxU32(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    const PxU32 written = stream.write(bytes.data() + done, n);
    if (written != n) return Fail(what, "the output stream did not take all the bytes");
    done += n;
  }
  return true;
}

// The description must have passed isValid, which guarantees data and a stride of at least one
// PxVec3.
bool ReadPoints(const PxBoundedData& points, std::vector<PxVec3>& out, const char* what) {
  out.resize(points.count);
  const auto* base = static_cast<const PxU8*>(points.data);
  for (PxU32 i = 0; i < points.count; ++i) {
    // Copied with memcpy since a caller's stride may leave points unaligned. The offset is
    // computed in size_t, because count times stride can exceed 32 bits.
    std::memcpy(&out[i], base + std::size_t(i) * points.stride, sizeof(PxVec3));
    if (!cooked::ValidCoordinate(out[i])) return Fail(what, "a point is not finite or out of range");
  }
  return true;
}

// Newell's normal of a polygon; outward for corners in counter-clockwise
// order seen from outside.
PxVec3 NewellNormal(const std::vector<PxVec3>& v, const std::vector<int>& loop) {
  PxVec3 n(0);
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const PxVec3& a = v[loop[i]];
    const PxVec3& b = v[loop[(i + 1) % loop.size()]];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

// Lives on the heap and ends with release, which deletes it; the private destructor blocks other
// ways. No member may be used after that call.
class CookingImpl final : public PxCooking {
 public:
  explicit CookingImpl(const PxCookingParams& params) : params_(params) {}

  void release() override { delete this; }
  void setParams(const PxCookingParams& params) override { params_ = params; }
  const PxCookingParams& getParams() override { return params_; }
  bool platformMismatch() override { return false; }
  bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) override;
  bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                      PxConvexMeshCookingResult::Enum* condition) override;

 private:
  ~CookingImpl() override = default;
  PxCookingParams params_;
};

// Copies and checks the points, then filters the triangles into a TriangleData and writes that in
// one go, so a rejected mesh leaves the stream untouched. All points are kept, even those no
// remaining triangle uses, so vertex numbers match the description.
bool CookingImpl::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) {
  const char* what = "cookTriangleMesh";
  if (!desc.isValid()) return Fail(what, "invalid mesh description");
  if (desc.points.count > cooked::kMaxTriangleVertices || desc.triangles.count > cooked::kMaxTriangles)
    return Fail(what, "too many points or triangles");
  cooked::TriangleData mesh;
  if (!ReadPoints(desc.points, mesh.vertices, what)) return false;

  const bool small = desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES);
  const bool flip = desc.flags.isSet(PxMeshFlag::eFLIPNORMALS);
  const auto* base = static_cast<const PxU8*>(desc.triangles.data);
  mesh.indices.reserve(std::size_t(desc.triangles.count) * 3);
  for (PxU32 t = 0; t < desc.triangles.count; ++t) {
    const PxU8* element = base + std::size_t(t) * desc.triangles.stride;
    PxU32 index[3];
    for (int k = 0; k < 3; ++k) {
      if (small) {
        // 16-bit indices are widened here, since the cooked form has only 32-bit ones.
        PxU16 i16;
        std::memcpy(&i16, element + 2 * k, 2);
        index[k] = i16;
      } else {
        std::memcpy(&index[k], element + 4 * k, 4);
      }
      // Has to stay ahead of the edge computation below, which uses the indices to look up
      // vertices.
      if (index[k] >= desc.points.count) return Fail(what, "a triangle index is out of range");
    }
    // Exchanging two corners reverses the winding and thereby the normal: (0, 1, 2) becomes (0, 2,
    // 1).
    if (flip) std::swap(index[1], index[2]);
    // Triangles without area take no part in collisions; they are dropped.
    const PxVec3 e0 = mesh.vertices[index[1]] - mesh.vertices[index[0]];
    const PxVec3 e1 = mesh.vertices[index[2]] - mesh.vertices[index[0]];
    if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2]) continue;
    // The cross product is as long as twice the area, so this catches three distinct corners on
    // one line. Later triangles move up when one is dropped: if triangle 1 goes, triangle 2 is
    // cooked as number 1.
    if (e0.cross(e1).magnitudeSquared() <= 0) continue;
    mesh.indices.insert(mesh.indices.end(), index, index + 3);
  }
  if (mesh.indices.empty()) return Fail(what, "no triangle has an area");
  return WriteAll(stream, cooked::Write(mesh), what);
}

// Builds the hull with Bullet, turns each face into a polygon with an outward plane, and runs the
// result through the same CheckConvex that loading uses before writing it.
bool CookingImpl::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                                 PxConvexMeshCookingResult::Enum* condition) {
  const char* what = "cookConvexMesh";
  // Set first so that every early return reports failure; success is stored only after the stream
  // has taken all the bytes.
  if (condition) *condition = PxConvexMeshCookingResult::eFAILURE;
  if (!desc.isValid()) return Fail(what, "invalid convex description");
  if (desc.points.count > (1u << 20)) return Fail(what, "too many points");
  std::vector<PxVec3> points;
  if (!ReadPoints(desc.points, points, what)) return false;

  btConvexHullComputer hull;
  // Reads the points as floats spaced sizeof(PxVec3) apart. The two zeros ask for no shrinking, so
  // the hull keeps its full size.
  hull.compute(&points[0].x, int(sizeof(PxVec3)), int(points.size()), 0, 0);
  if (hull.vertices.size() < 4 || hull.faces.size() < 4) return Fail(what, "the points span no volume");

  cooked::ConvexData mesh;
  for (int i = 0; i < hull.vertices.size(); ++i)
    mesh.vertices.emplace_back(hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z());
  // The hull is refused, not simplified, when it exceeds the limit. As isValid caps the limit at
  // 256, every corner number from here on fits the PxU8 index buffer.
  if (mesh.vertices.size() > desc.vertexLimit) return Fail(what, "the hull has more corners than the vertex limit");

  PxBounds3 bounds;
  for (const PxVec3& v : mesh.vertices) bounds.include(v);
  const PxReal extent = bounds.getDimensions().maxElement();
  if (!(extent > 0)) return Fail(what, "the points span no volume");

  // The mean of the corners lies inside a hull that has volume, which makes it the reference for
  // deciding which side of a face is outside.
  PxVec3 centre(0);
  for (const PxVec3& v : mesh.vertices) centre += v;
  centre /= PxReal(mesh.vertices.size());

  PxReal volume = 0;
  for (int f = 0; f < hull.faces.size(); ++f) {
    std::vector<int> loop;
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* edge = first;
    // Follows the edges round the face to the starting one. The size test ends the walk if it has
    // not closed after more steps than there are vertices.
    do {
      loop.push_back(edge->getSourceVertex());
      edge = edge->getNextEdgeOfFace();
    } while (edge != first && loop.size() <= mesh.vertices.size());
    PxVec3 n = NewellNormal(mesh.vertices, loop);
    // normalize returns the former length, which is twice the face's area. A face without area has
    // no usable plane and is skipped.
    const PxReal area2 = n.normalize();
    if (!(area2 > 0)) continue;
    PxVec3 faceCentre(0);
    for (int i : loop) faceCentre += mesh.vertices[i];
    faceCentre /= PxReal(loop.size());
    // A normal that points towards the centre is turned round together with the corner order, so
    // the stored winding and plane agree.
    if (n.dot(faceCentre - centre) < 0) {
      std::reverse(loop.begin(), loop.end());
      n = -n;
    }
    // Adds the pyramid from the centre to this face, area times height over 3. For a cube of side
    // 2, area2 is 8 and the height 1, so each face adds 4/3 and the six make 8.
    volume += area2 * 0.5f * n.dot(faceCentre - centre) / 3.0f;
    if (mesh.polygons.size() == cooked::kMaxConvexPolygons) {
      if (condition) *condition = PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED;
      return Fail(what, "the hull has too many polygons");
    }
    PxHullPolygon polygon;
    polygon.mPlane[0] = n.x, polygon.mPlane[1] = n.y, polygon.mPlane[2] = n.z;
    polygon.mPlane[3] = -n.dot(faceCentre);
    polygon.mNbVerts = PxU16(loop.size());
    // Taken before this loop's corners are appended, so it is the position of the first of them.
    polygon.mIndexBase = PxU16(mesh.indices.size());
    for (int i : loop) mesh.indices.push_back(PxU8(i));
    mesh.polygons.push_back(polygon);
  }
  // The threshold scales with the cube of the extent, so flatness is judged alike at any size: an
  // extent of 10 needs a volume above 1e-6.
  if (mesh.polygons.size() < 4 || !(volume > 1e-9f * extent * extent * extent))
    return Fail(what, "the points span no volume");
  if (mesh.indices.size() > cooked::kMaxConvexIndices) return Fail(what, "the hull has too many polygon corners");

  // Without the flag the caller claims the points already are the hull's corners. Each must then
  // lie within 1e-4 of the extent from some corner, so duplicates pass, but a cube's centre given
  // as a ninth point fails.
  if (!desc.flags.isSet(PxConvexFlag::eCOMPUTE_CONVEX)) {
    const PxReal tolerance = 1e-4f * extent;
    for (const PxVec3& p : points) {
      bool corner = false;
      for (const PxVec3& v : mesh.vertices) corner = corner || (p - v).magnitude() <= tolerance;
      if (!corner) return Fail(what, "a point is not a corner of the hull (set eCOMPUTE_CONVEX)");
    }
  }
  std::string error;
  if (!cooked::CheckConvex(mesh, error)) return Fail(what, error.c_str());
  if (!WriteAll(stream, cooked::Write(mesh), what)) return false;
  if (condition) *condition = PxConvexMeshCookingResult::eSUCCESS;
  return true;
}

}  // namespace
}  // namespace physx::detail

physx::PxCooking* PxCreateCooking(physx::PxU32 version, physx::PxFoundation& foundation,
                                  const physx::PxCookingParams& params) {
  using namespace physx;
  // Errors go straight to the callback of the foundation passed in, and the caller gets null.
  if (version != PX_PHYSICS_VERSION) {
    foundation.getErrorCallback().reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: version mismatch",
                                              __FILE__, __LINE__);
    return nullptr;
  }
  if (!params.scale.isValid()) {
    foundation.getErrorCallback().reportError(PxErrorCode::eINVALID_PARAMETER,
                                              "PxCreateCooking: invalid tolerance scale", __FILE__, __LINE__);
    return nullptr;
  }
  return new detail::CookingImpl(params);
}
