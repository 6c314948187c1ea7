/*
 * Collects debug points, lines and triangles in three public vectors and hands them out as raw
 * arrays with counts. Helpers such as Line add to the vectors, and clear empties all three for the
 * next round.
 */
#pragma once
#include <vector>
#include "Internal.h"

namespace physx::detail {

class RenderBufferImpl final : public PxRenderBuffer {
 public:
  PxU32 getNbPoints() const override { return PxU32(points.size()); }
  // Points into the vector, so adding points or clearing can make an earlier pointer invalid; with
  // no points it may be null and must not be read.
  const PxDebugPoint* getPoints() const override { return points.data(); }
  PxU32 getNbLines() const override { return PxU32(lines.size()); }
  const PxDebugLine* getLines() const override { return lines.data(); }
  PxU32 getNbTriangles() const override { return PxU32(triangles.size()); }
  const PxDebugTriangle* getTriangles() const override { return triangles.data(); }
  void append(const PxRenderBuffer& other) override;
  void clear() override {
    points.clear();
    lines.clear();
    triangles.clear();
  }

  void Line(const PxVec3& a, const PxVec3& b, PxU32 color) { lines.emplace_back(a, b, color); }
  void Box(const PxTransform& pose, const PxVec3& halfExtents, PxU32 color);
  void Circle(const PxTransform& pose, PxReal radius, int axis, PxU32 color);
  void Sphere(const PxTransform& pose, PxReal radius, PxU32 color);
  // A capsule along the pose's X axis.
  void Capsule(const PxTransform& pose, PxReal radius, PxReal halfHeight, PxU32 color);
  void Axes(const PxTransform& pose, PxReal length);
  void Bounds(const PxBounds3& bounds, PxU32 color);

  std::vector<PxDebugPoint> points;
  std::vector<PxDebugLine> lines;
  std::vector<PxDebugTriangle> triangles;
};

}  // namespace physx::detail
