#pragma once
// Tests of one query geometry against one shape, in world space: rays
// (exact for every kind), sweeps (conservative advancement on Bullet's GJK
// distance, to a fixed tolerance) and overlaps.
#include "Geometry.h"

namespace physx::detail::narrow {

// Sweeps stop this far from the surface they hit.
constexpr PxReal kSweepTolerance = 1e-5f;

struct RayHit {
  PxReal distance = 0;
  PxVec3 normal;
  PxU32 faceIndex = 0xFFFFFFFF;
  PxReal u = 0, v = 0;
};

// The first hit of the ray within maxDistance; a ray that starts inside a
// solid shape hits it at distance 0 with the normal against the ray.
bool Raycast(const GeometryData& shape, const PxTransform& pose, const PxVec3& origin, const PxVec3& unitDir,
             PxReal maxDistance, bool bothSides, RayHit& hit);

struct SweepHit {
  PxReal distance = 0;
  PxVec3 normal;    // the hit surface's, towards the swept geometry
  PxVec3 position;  // the contact point
  bool initialOverlap = false;
  PxU32 faceIndex = 0xFFFFFFFF;
  // The normal of the face touched (for a box, convex or mesh contact on an
  // edge, the touched face that best matches SweepOptions::prefer).
  PxVec3 surfaceNormal;
};

struct SweepOptions {
  bool bothSides = false;
  // Shapes the geometry starts in are left out instead of hit at 0.
  bool ignoreInitialOverlap = false;
  PxReal inflation = 0;
  // Which of several faces at a contact is reported (zero: against the
  // direction).
  PxVec3 prefer{0, 0, 0};
};

// Sweeps a convex geometry (box, sphere, capsule, convex mesh).
bool Sweep(const GeometryData& query, const PxTransform& queryPose, const PxVec3& unitDir, PxReal maxDistance,
           const GeometryData& shape, const PxTransform& pose, const SweepOptions& options, SweepHit& hit);

bool Overlap(const GeometryData& query, const PxTransform& queryPose, const GeometryData& shape,
             const PxTransform& pose, PxReal inflation = 0);

// The separation of a convex geometry from a shape, negative when they
// overlap: the normal points from the shape towards the geometry. False when
// nothing of the shape lies within maxDistance.
struct Separation {
  PxReal distance = 0;
  PxVec3 normal;
  PxVec3 point;  // on the shape
};
bool Separate(const GeometryData& query, const PxTransform& queryPose, const GeometryData& shape,
              const PxTransform& pose, PxReal maxDistance, Separation& out);

// World bounds of a geometry at a pose.
PxBounds3 Bounds(const GeometryData& g, const PxTransform& pose);

}  // namespace physx::detail::narrow
