/*
 * Answers rays, sweeps, separations and overlaps between one query geometry and one shape. Rays
 * are moved into the shape's frame and solved by formula per kind, and the hit normal is rotated
 * back at the end. Sweeps and separations treat a convex geometry as a Bullet core shape plus a
 * rounding margin, and measure the gap between two of them with GJK, or EPA once the cores
 * overlap. Triangle meshes are visited through their bounding volume tree, each triangle acting as
 * a convex shape with zero margin. Poses and results are in world space, while the tree is queried
 * in the mesh's unscaled frame.
 */
#include "Narrowphase.h"
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <algorithm>
#include <cmath>

namespace physx::detail::narrow {
namespace {

// A sweep that has not settled after this many steps is reported as a miss.
constexpr int kMaxAdvances = 64;

// Bounds of the rotated box, not of the geometry itself, so they may be looser than needed. Each
// world extent sums the absolute parts of the three rotated half axes: half extents (1, 2, 0)
// turned 45 degrees about z give 0.71 + 1.41 = 2.12 along x.
PxBounds3 TransformBounds(const PxBounds3& local, const PxTransform& pose) {
  const PxVec3 c = pose.transform(local.getCenter());
  const PxVec3 e = local.getExtents();
  const PxVec3 x = pose.q.getBasisVector0().abs() * e.x;
  const PxVec3 y = pose.q.getBasisVector1().abs() * e.y;
  const PxVec3 z = pose.q.getBasisVector2().abs() * e.z;
  return PxBounds3::centerExtents(c, x + y + z);
}

PxBounds3 Inflate(const PxBounds3& b, PxReal by) { return PxBounds3(b.minimum - PxVec3(by), b.maximum + PxVec3(by)); }

// Having a core shape is what marks a geometry as convex; triangle meshes are reached through bvh
// instead.
bool IsConvex(const GeometryData& g) { return g.core != nullptr; }

// The solid is the core grown by margin on all sides. The core pointer is borrowed, so the
// geometry or local triangle behind it must outlive this struct.
struct Convex {
  const btConvexShape* core;
  btTransform pose;
  btScalar margin;
};

Convex ConvexOf(const GeometryData& g, const PxTransform& pose) { return Convex{g.core.get(), ToBt(pose), g.margin}; }

// Separation of two rounded convex shapes; the normal points from b to a.
bool Separate(const Convex& a, const Convex& b, const PxVec3& fallback, Separation& out) {
  btGjkEpaSolver2::sResults r;
  btVector3 guess = b.pose.getOrigin() - a.pose.getOrigin();
  // Coinciding origins would leave the solver without a starting direction, so an arbitrary axis
  // stands in.
  if (guess.length2() < 1e-12f) guess = btVector3(1, 0, 0);
  if (btGjkEpaSolver2::Distance(a.core, a.pose, b.core, b.pose, guess, r)) {
    // Witness 0 lies on a and witness 1 on b, so the difference points from b to a, as the normal
    // must.
    const btVector3 d = r.witnesses[0] - r.witnesses[1];
    const btScalar length = d.length();
    const PxVec3 n = length > 1e-6f ? ToPx(d / length) : fallback;
    // The solver sees only the cores, so both margins come off here: cores 3 apart with margins 1
    // and 0.5 are 1.5 apart. A negative result means the rounded shapes overlap although their
    // cores do not.
    out.distance = length - a.margin - b.margin;
    out.normal = n;
    out.point = ToPx(r.witnesses[1]) + n * b.margin;
    return true;
  }
  // Reached when the cores themselves overlap. The solver's distance is then negative, and taking
  // off the margins deepens it: -0.2 with two margins of 0.1 becomes -0.4.
  if (btGjkEpaSolver2::Penetration(a.core, a.pose, b.core, b.pose, guess, r, false)) {
    PxVec3 n = ToPx(r.normal);
    // Written as a negated comparison so that a NaN length also falls back.
    if (!(n.normalize() > 0)) n = fallback;
    out.distance = r.distance - a.margin - b.margin;
    out.normal = n;
    out.point = ToPx(r.witnesses[1]) + n * b.margin;
    return true;
  }
  return false;
}

// Moves a along dir until it touches b (conservative advancement).
bool SweepConvex(const Convex& a, const PxVec3& dir, PxReal maxDistance, const Convex& b, const SweepOptions& options,
                 SweepHit& hit) {
  PxReal t = 0;
  PxVec3 normal = -dir;
  for (int i = 0; i < kMaxAdvances; ++i) {
    Convex moved = a;
    moved.pose.setOrigin(a.pose.getOrigin() + ToBt(dir * t));
    Separation s;
    if (!Separate(moved, b, normal, s)) return false;
    // Inflation makes the touch happen that much earlier, as if the gap were smaller.
    const PxReal d = s.distance - options.inflation;
    // Only the first step can find a starting overlap. A start within the tolerance on either side
    // of zero is treated as a touch and must still pass the closing test below.
    if (i == 0 && d < -kSweepTolerance) {
      if (options.ignoreInitialOverlap) return false;
      hit.distance = 0;
      hit.normal = -dir;
      // An overlap has no single contact point, so the start position of the swept geometry is
      // given.
      hit.position = ToPx(a.pose.getOrigin());
      hit.initialOverlap = true;
      return true;
    }
    normal = s.normal;
    // Distance along the motion is convex: once it stops shrinking, it
    // never will, so a touch that the motion leaves (or grazes) is no hit.
    const PxReal closing = -dir.dot(s.normal);
    // When touching, the stricter limit rejects sliding along a surface. Further away the smaller
    // one only keeps the division below from blowing up.
    if (closing <= (d <= kSweepTolerance ? 1e-4f : 1e-6f)) return false;
    if (d <= kSweepTolerance) {
      hit.distance = t;
      hit.normal = s.normal;
      hit.position = s.point;
      hit.initialOverlap = false;
      return true;
    }
    // Moving by d / closing just closes the gap measured along the normal, so the step cannot
    // carry a through b. With d = 2 and closing = 0.5 it moves 4.
    t += d / closing;
    if (t > maxDistance) return false;
  }
  return false;
}

// Calls f(corners, index) for every triangle of the mesh whose bounds meet
// the box (in the shape's frame).
template <class F>
void ForTriangles(const GeometryData& mesh, const PxBounds3& local, F&& f) {
  // The tree stores unscaled vertices, so each one is scaled here before f sees it, and the query
  // box is divided by the same scale below. Both must stay in step or triangles would be missed.
  struct Callback final : btTriangleCallback {
    Callback(const PxVec3& s, F& fn) : scale(s), visit(fn) {}
    void processTriangle(btVector3* t, int, int index) override {
      const PxVec3 v[3] = {ToPx(t[0]).multiply(scale), ToPx(t[1]).multiply(scale), ToPx(t[2]).multiply(scale)};
      visit(v, PxU32(index));
    }
    PxVec3 scale;
    F& visit;
  } callback(mesh.bvhScale, f);
  const PxVec3& s = mesh.bvhScale;
  const PxVec3 lo(local.minimum.x / s.x, local.minimum.y / s.y, local.minimum.z / s.z);
  const PxVec3 hi(local.maximum.x / s.x, local.maximum.y / s.y, local.maximum.z / s.z);
  mesh.bvh->processAllTriangles(&callback, ToBt(lo), ToBt(hi));
}

// Not unit length, and its side follows the vertex winding; callers normalize it.
PxVec3 TriangleNormal(const PxVec3 v[3]) { return (v[1] - v[0]).cross(v[2] - v[0]); }

// Of the faces of a box or hull that hold the contact point, the one whose
// normal best matches prefer.
PxVec3 FaceNormal(const GeometryData& g, const PxTransform& pose, const PxVec3& point, const PxVec3& contactNormal,
                  const PxVec3& prefer) {
  const PxVec3 p = pose.transformInv(point);
  // Kept when no face qualifies, which includes spheres and capsules, as they have no flat faces
  // to consider.
  PxVec3 best = contactNormal;
  PxReal bestScore = -PX_MAX_F32;
  auto consider = [&](const PxVec3& localNormal) {
    const PxVec3 n = pose.rotate(localNormal);
    if (n.dot(contactNormal) <= 0) return;
    const PxReal score = n.dot(prefer);
    if (score > bestScore) bestScore = score, best = n;
  };
  if (g.Type() == PxGeometryType::eBOX) {
    const PxVec3& e = g.holder.box().halfExtents;
    // Grows with the shape, since rounding errors do: 0.001 up to a half extent of 1, 0.01 for a
    // half extent of 10.
    const PxReal tolerance = 1e-3f * std::max(1.0f, e.maxElement());
    for (int axis = 0; axis < 3; ++axis) {
      // A point on an edge lies on two faces and one on a corner on three. For half extents (1, 1,
      // 1) the point (1, 1, 0.2) offers +x and +y, and prefer decides.
      if (std::fabs(std::fabs(p[axis]) - e[axis]) > tolerance) continue;
      PxVec3 n(0);
      n[axis] = p[axis] > 0 ? 1.0f : -1.0f;
      consider(n);
    }
  } else if (g.Type() == PxGeometryType::eCONVEXMESH) {
    const PxReal tolerance = 1e-3f * std::max(1.0f, g.LocalBounds().getExtents().maxElement());
    for (const Plane& plane : g.hullPlanes)
      if (std::fabs(plane.n.dot(p) + plane.d) <= tolerance) consider(plane.n);
  }
  return best;
}

// ---- Rays in the shape's frame ----------------------------------------------

bool RaySphere(const PxVec3& centre, PxReal r, const PxVec3& o, const PxVec3& d, PxReal& t) {
  // Solves t² + 2bt + c = 0 for a unit d and gives the nearer root. From (-3, 0, 0) along +x at a
  // unit sphere in the origin, b = -3, c = 8 and t = 3 - 1 = 2. The root can be negative when the
  // ray starts inside, so callers check t themselves.
  const PxVec3 m = o - centre;
  const PxReal b = m.dot(d);
  const PxReal c = m.dot(m) - r * r;
  if (c > 0 && b > 0) return false;
  const PxReal disc = b * b - c;
  if (disc < 0) return false;
  t = -b - std::sqrt(disc);
  return true;
}

// Intersects the ray's ranges between the three pairs of faces; the last pair entered gives the
// normal. From (5, 0, 0) along -x at half extents of 1, the x pair spans 4 to 6, so the hit is at
// 4 with normal +x.
bool RayBox(const PxVec3& e, const PxVec3& o, const PxVec3& d, PxReal maxDistance, RayHit& hit) {
  PxReal enter = -PX_MAX_F32, exit = PX_MAX_F32;
  int axis = -1;
  PxReal sign = 0;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces never crosses them: it is either between them all the
    // way or misses the box.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -e[i] || o[i] > e[i]) return false;
      continue;
    }
    PxReal t0 = (-e[i] - o[i]) / d[i], t1 = (e[i] - o[i]) / d[i];
    PxReal s = -1;
    // Swapped roots mean the ray comes from the positive side, so the face entered is the positive
    // one.
    if (t0 > t1) std::swap(t0, t1), s = 1;
    if (t0 > enter) enter = t0, axis = i, sign = s;
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  if (exit < 0) return false;
  // The range holds 0, so the ray starts inside or on the box.
  if (enter <= 0) {
    hit.distance = 0;
    hit.normal = -d;
    return true;
  }
  if (enter > maxDistance) return false;
  hit.distance = enter;
  hit.normal = PxVec3(0);
  hit.normal[axis] = sign;
  return true;
}

// The capsule lies along x, with its segment running from -h to h. The start is tested first, then
// the side and both end spheres, and the nearest hit wins.
bool RayCapsule(PxReal r, PxReal h, const PxVec3& o, const PxVec3& d, PxReal maxDistance, RayHit& hit) {
  const PxVec3 nearest(std::clamp(o.x, -h, h), 0, 0);
  if ((o - nearest).magnitudeSquared() <= r * r) {
    hit.distance = 0;
    hit.normal = -d;
    return true;
  }
  PxReal best = PX_MAX_F32;
  PxVec3 normal;
  const PxReal a = d.y * d.y + d.z * d.z;
  if (a > 1e-12f) {
    const PxReal b = 2 * (o.y * d.y + o.z * d.z);
    const PxReal c = o.y * o.y + o.z * o.z - r * r;
    const PxReal disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const PxReal t = (-b - std::sqrt(disc)) / (2 * a);
      const PxReal x = o.x + t * d.x;
      // The quadratic describes an endless cylinder, so a hit counts only between the segment's
      // ends; beyond them the spheres take over.
      if (t >= 0 && x >= -h && x <= h) best = t, normal = PxVec3(0, o.y + t * d.y, o.z + t * d.z) / r;
    }
  }
  for (PxReal end : {-h, h}) {
    PxReal t;
    const PxVec3 c(end, 0, 0);
    if (RaySphere(c, r, o, d, t) && t >= 0 && t < best) best = t, normal = (o + d * t - c) / r;
  }
  if (best > maxDistance) return false;
  hit.distance = best;
  hit.normal = normal;
  return true;
}

// Clips the range from 0 to maxDistance by each plane: those facing the ray raise enter, the
// others lower exit. An empty range is a miss, which also drops hits beyond maxDistance. Plane
// normals point outwards, so a positive dist means the origin is in front.
bool RayHull(const std::vector<Plane>& planes, const PxVec3& o, const PxVec3& d, PxReal maxDistance, RayHit& hit) {
  PxReal enter = 0, exit = maxDistance;
  PxVec3 normal;
  bool inside = true, entered = false;
  for (const Plane& p : planes) {
    const PxReal denom = p.n.dot(d);
    const PxReal dist = p.n.dot(o) + p.d;
    if (dist > 0) inside = false;
    if (std::fabs(denom) < 1e-12f) {
      if (dist > 0) return false;
      continue;
    }
    const PxReal t = -dist / denom;
    if (denom < 0) {
      if (t > enter) enter = t, normal = p.n, entered = true;
    } else {
      exit = std::min(exit, t);
    }
    if (enter > exit) return false;
  }
  if (inside) {
    hit.distance = 0;
    hit.normal = -d;
    return true;
  }
  if (!entered) return false;
  hit.distance = enter;
  hit.normal = normal;
  return true;
}

// Möller-Trumbore test per triangle, keeping the nearest. A mesh is a surface here, so unlike the
// solid kinds it has no hit at 0 for starting inside. hit is written only on success.
bool RayMesh(const GeometryData& mesh, const PxVec3& o, const PxVec3& d, PxReal maxDistance, bool bothSides,
             RayHit& hit) {
  struct Callback final : btTriangleCallback {
    void processTriangle(btVector3* tri, int, int index) override {
      const PxVec3 v0 = ToPx(tri[0]).multiply(scale), v1 = ToPx(tri[1]).multiply(scale),
                   v2 = ToPx(tri[2]).multiply(scale);
      const PxVec3 e1 = v1 - v0, e2 = v2 - v0;
      const PxVec3 n = e1.cross(e2);
      const bool front = n.dot(d) < 0;
      // Back faces, seen along their winding normal, count only when both sides do.
      if (!front && !bothSides) return;
      const PxVec3 p = d.cross(e2);
      const PxReal det = e1.dot(p);
      if (std::fabs(det) < 1e-20f) return;
      const PxReal inv = 1 / det;
      const PxVec3 s = o - v0;
      const PxReal u = s.dot(p) * inv;
      if (u < 0 || u > 1) return;
      const PxVec3 q = s.cross(e1);
      const PxReal v = d.dot(q) * inv;
      if (v < 0 || u + v > 1) return;
      const PxReal t = e2.dot(q) * inv;
      // best shrinks with every hit, so later triangles must be at least as near. Vertices are
      // already scaled, which makes t a true distance.
      if (t < 0 || t > best) return;
      best = t;
      found = true;
      result.distance = t;
      result.normal = (front ? n : -n).getNormalized();
      result.faceIndex = PxU32(index);
      result.u = u, result.v = v;
    }
    PxVec3 o, d, scale;
    bool bothSides;
    PxReal best;
    bool found = false;
    RayHit result;
  } callback;
  callback.o = o, callback.d = d, callback.scale = mesh.bvhScale, callback.bothSides = bothSides;
  callback.best = maxDistance;
  const PxVec3& s = mesh.bvhScale;
  const PxVec3 end = o + d * maxDistance;
  const PxVec3 from(o.x / s.x, o.y / s.y, o.z / s.z), to(end.x / s.x, end.y / s.y, end.z / s.z);
  // Bullet declares performRaycast non-const, hence the cast.
  const_cast<btBvhTriangleMeshShape*>(mesh.bvh)->performRaycast(&callback, ToBt(from), ToBt(to));
  if (!callback.found) return false;
  hit = callback.result;
  return true;
}

}  // namespace

PxBounds3 Bounds(const GeometryData& g, const PxTransform& pose) { return TransformBounds(g.LocalBounds(), pose); }

bool Raycast(const GeometryData& shape, const PxTransform& pose, const PxVec3& origin, const PxVec3& unitDir,
             PxReal maxDistance, bool bothSides, RayHit& hit) {
  // The pose neither scales nor shears, so distances found in the shape's frame hold in the world
  // too.
  const PxVec3 o = pose.transformInv(origin);
  const PxVec3 d = pose.rotateInv(unitDir);
  bool found = false;
  switch (shape.Type()) {
    case PxGeometryType::eSPHERE: {
      PxReal t;
      const PxReal r = shape.holder.sphere().radius;
      if (o.magnitudeSquared() <= r * r) {
        hit.distance = 0, hit.normal = -d, found = true;
      } else if (RaySphere(PxVec3(0), r, o, d, t) && t >= 0 && t <= maxDistance) {
        hit.distance = t, hit.normal = (o + d * t) / r, found = true;
      }
      break;
    }
    case PxGeometryType::eBOX:
      found = RayBox(shape.holder.box().halfExtents, o, d, maxDistance, hit);
      break;
    case PxGeometryType::eCAPSULE:
      found = RayCapsule(shape.holder.capsule().radius, shape.holder.capsule().halfHeight, o, d, maxDistance, hit);
      break;
    case PxGeometryType::eCONVEXMESH:
      found = RayHull(shape.hullPlanes, o, d, maxDistance, hit);
      break;
    case PxGeometryType::eTRIANGLEMESH:
      found = RayMesh(shape, o, d, maxDistance, bothSides || shape.doubleSided, hit);
      break;
    default:
      break;
  }
  if (found) hit.normal = pose.rotate(hit.normal);
  return found;
}

bool Sweep(const GeometryData& query, const PxTransform& queryPose, const PxVec3& unitDir, PxReal maxDistance,
           const GeometryData& shape, const PxTransform& pose, const SweepOptions& options, SweepHit& hit) {
  if (!IsConvex(query)) return false;
  const Convex a = ConvexOf(query, queryPose);
  const PxVec3 prefer = options.prefer.isZero() ? -unitDir : options.prefer;
  if (IsConvex(shape)) {
    if (!SweepConvex(a, unitDir, maxDistance, ConvexOf(shape, pose), options, hit)) return false;
    // A starting overlap has no usable contact point to look up a face with, so its normal against
    // the motion is used.
    hit.surfaceNormal = hit.initialOverlap ? hit.normal : FaceNormal(shape, pose, hit.position, hit.normal, prefer);
    return true;
  }
  if (shape.Type() != PxGeometryType::eTRIANGLEMESH) return false;

  PxBounds3 swept = Bounds(query, queryPose);
  // The geometry does not turn, so the box around its first and last bounds covers the whole path.
  swept.include(Bounds(query, PxTransform(queryPose.p + unitDir * maxDistance, queryPose.q)));
  swept = Inflate(swept, options.inflation + 2 * kSweepTolerance);
  const bool bothSides = options.bothSides || shape.doubleSided;
  bool found = false;
  // Triangles hit within this of the nearest count as hit together; the one
  // that best matches prefer is reported.
  constexpr PxReal kTie = 1e-4f;
  ForTriangles(shape, TransformBounds(swept, pose.getInverse()), [&](const PxVec3 v[3], PxU32 index) {
    const PxVec3 faceNormal = pose.rotate(TriangleNormal(v)).getNormalized();
    if (!bothSides && faceNormal.dot(unitDir) > 0) return;
    btTriangleShape triangle(ToBt(v[0]), ToBt(v[1]), ToBt(v[2]));
    triangle.setMargin(0);
    SweepHit h;
    // Once something is hit, the search stops just past it, which leaves room for ties and skips
    // the rest.
    if (!SweepConvex(a, unitDir, found ? hit.distance + kTie : maxDistance, Convex{&triangle, ToBt(pose), 0}, options,
                     h))
      return;
    h.surfaceNormal = faceNormal.dot(h.normal) >= 0 ? faceNormal : -faceNormal;
    if (found) {
      if (h.distance > hit.distance + kTie) return;
      // Among ties the better match for prefer wins, so a hit at 1.00005 can replace one at 1.0. A
      // triangle nearer by more than kTie wins whatever its normal.
      const bool tie = h.distance >= hit.distance - kTie;
      if (tie && h.surfaceNormal.dot(prefer) <= hit.surfaceNormal.dot(prefer)) return;
    }
    hit = h;
    hit.faceIndex = index;
    found = true;
  });
  return found;
}

// For two convex shapes out may be filled even when false is returned for being too far. For a
// mesh, out holds the triangle with the smallest distance, which under overlap is the deepest one.
bool Separate(const GeometryData& query, const PxTransform& queryPose, const GeometryData& shape,
              const PxTransform& pose, PxReal maxDistance, Separation& out) {
  if (!IsConvex(query)) return false;
  const Convex a = ConvexOf(query, queryPose);
  const PxVec3 fallback = (queryPose.p - pose.p).getNormalized();
  if (IsConvex(shape)) return Separate(a, ConvexOf(shape, pose), fallback, out) && out.distance <= maxDistance;
  if (shape.Type() != PxGeometryType::eTRIANGLEMESH) return false;
  bool found = false;
  const PxBounds3 region = Inflate(Bounds(query, queryPose), maxDistance + kSweepTolerance);
  ForTriangles(shape, TransformBounds(region, pose.getInverse()), [&](const PxVec3 v[3], PxU32) {
    btTriangleShape triangle(ToBt(v[0]), ToBt(v[1]), ToBt(v[2]));
    triangle.setMargin(0);
    Separation s;
    if (!Separate(a, Convex{&triangle, ToBt(pose), 0}, fallback, s) || s.distance > maxDistance) return;
    if (found && s.distance >= out.distance) return;
    out = s;
    found = true;
  });
  return found;
}

bool Overlap(const GeometryData& query, const PxTransform& queryPose, const GeometryData& shape,
             const PxTransform& pose, PxReal inflation) {
  Separation s;
  // Touching at exactly the inflation counts as an overlap.
  return Separate(query, queryPose, shape, pose, inflation, s) && s.distance <= inflation;
}

}  // namespace physx::detail::narrow
