// Debug lines of a scene, built when its step's results are fetched.
#include <cmath>
#include "Particles.h"
#include "Scene.h"

namespace physx::detail {

// The other buffer must not be this one: a vector cannot insert a range of its own elements.
void RenderBufferImpl::append(const PxRenderBuffer& other) {
  points.insert(points.end(), other.getPoints(), other.getPoints() + other.getNbPoints());
  lines.insert(lines.end(), other.getLines(), other.getLines() + other.getNbLines());
  triangles.insert(triangles.end(), other.getTriangles(), other.getTriangles() + other.getNbTriangles());
}

void RenderBufferImpl::Box(const PxTransform& pose, const PxVec3& e, PxU32 color) {
  PxVec3 c[8];
  // The bits of i pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101) is
  // (+x, -y, +z).
  for (int i = 0; i < 8; ++i) c[i] = pose.transform(PxVec3(i & 1 ? e.x : -e.x, i & 2 ? e.y : -e.y, i & 4 ? e.z : -e.z));
  // The two corners of an edge differ in one bit. The first four pairs run along x, the next four
  // along y and the last four along z.
  const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                            {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& edge : edges) Line(c[edge[0]], c[edge[1]], color);
}

// Draws a ring of 16 lines around the given local axis (0 is x, 1 is y, 2 is z).
void RenderBufferImpl::Circle(const PxTransform& pose, PxReal radius, int axis, PxU32 color) {
  constexpr int kSegments = 16;
  auto point = [&](int i) {
    const PxReal a = 2 * PxPi * PxReal(i) / kSegments;
    PxVec3 p(0);
    // The modulo picks the two axes across the ring: axis 0 fills y and z, axis 2 fills x and y.
    // The ring's own axis stays 0.
    p[(axis + 1) % 3] = std::cos(a) * radius;
    p[(axis + 2) % 3] = std::sin(a) * radius;
    return pose.transform(p);
  };
  // The last line ends at point(16), a full turn, which closes the ring on point(0).
  for (int i = 0; i < kSegments; ++i) Line(point(i), point(i + 1), color);
}

// Three rings, one around each local axis, make 48 lines.
void RenderBufferImpl::Sphere(const PxTransform& pose, PxReal radius, PxU32 color) {
  for (int axis = 0; axis < 3; ++axis) Circle(pose, radius, axis, color);
}

// The capsule lies along its local x axis. Two spheres of 48 lines and four side lines make 100, a
// number the controller tests count on.
void RenderBufferImpl::Capsule(const PxTransform& pose, PxReal radius, PxReal halfHeight, PxU32 color) {
  for (PxReal end : {-halfHeight, halfHeight}) {
    const PxTransform at = pose * PxTransform(PxVec3(end, 0, 0));
    Sphere(at, radius, color);
  }
  for (int k = 0; k < 4; ++k) {
    // Quarter turns: the side lines run at +y, +z, -y and -z.
    const PxReal a = PxHalfPi * PxReal(k);
    const PxVec3 offset(0, std::cos(a) * radius, std::sin(a) * radius);
    Line(pose.transform(offset + PxVec3(-halfHeight, 0, 0)), pose.transform(offset + PxVec3(halfHeight, 0, 0)), color);
  }
}

void RenderBufferImpl::Axes(const PxTransform& pose, PxReal length) {
  Line(pose.p, pose.transform(PxVec3(length, 0, 0)), PxDebugColor::eARGB_RED);
  Line(pose.p, pose.transform(PxVec3(0, length, 0)), PxDebugColor::eARGB_GREEN);
  Line(pose.p, pose.transform(PxVec3(0, 0, length)), PxDebugColor::eARGB_BLUE);
}

// The box's pose has a position but no rotation, since bounds lie along the world axes.
void RenderBufferImpl::Bounds(const PxBounds3& b, PxU32 color) {
  Box(PxTransform(b.getCenter()), b.getExtents(), color);
}

namespace {

PxU32 ShapeColour(const RigidCore& actor) {
  // This goes first, so Kinematic() is asked of dynamic actors only.
  if (!actor.dynamic) return PxDebugColor::eARGB_GREEN;
  return actor.Kinematic() ? PxDebugColor::eARGB_MAGENTA : PxDebugColor::eARGB_WHITE;
}

void DrawShape(RenderBufferImpl& out, const GeometryData& g, const PxTransform& pose, PxU32 colour) {
  switch (g.Type()) {
    case PxGeometryType::eBOX:
      out.Box(pose, g.holder.box().halfExtents, colour);
      break;
    case PxGeometryType::eSPHERE:
      out.Sphere(pose, g.holder.sphere().radius, colour);
      break;
    case PxGeometryType::eCAPSULE:
      out.Capsule(pose, g.holder.capsule().radius, g.holder.capsule().halfHeight, colour);
      break;
    case PxGeometryType::eCONVEXMESH:
      // A loop lists the corners of one face; the modulo joins the last corner back to the first.
      // An edge between two faces is drawn once for each of them.
      for (const auto& loop : g.hullLoops)
        for (std::size_t i = 0; i < loop.size(); ++i)
          out.Line(pose.transform(g.hullPoints[loop[i]]), pose.transform(g.hullPoints[loop[(i + 1) % loop.size()]]),
                   colour);
      break;
    // Triangle meshes draw nothing here; DrawMeshEdges handles them under a visualization
    // parameter of its own.
    default:
      break;
  }
}

void DrawMeshEdges(RenderBufferImpl& out, const GeometryData& g, const PxTransform& pose, PxU32 colour) {
  if (g.Type() != PxGeometryType::eTRIANGLEMESH) return;
  const auto& mesh = *static_cast<TriangleMeshImpl*>(g.holder.triangleMesh().triangleMesh);
  // Baked vertices replace the mesh's own when there are some. The indices are chosen separately
  // below, so either can be baked without the other.
  const std::vector<PxVec3>& vertices = g.bakedVertices.empty() ? mesh.Data().vertices : g.bakedVertices;
  const std::vector<PxU32>& indices = g.bakedIndices.empty() ? mesh.Data().indices : g.bakedIndices;
  // Testing t + 2 skips an incomplete last triple and, unlike size() - 2, cannot wrap round on an
  // empty list.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      // The scale works per component in mesh space, so it must come before the pose.
      const PxVec3 a = vertices[indices[t + k]].multiply(g.bvhScale);
      const PxVec3 b = vertices[indices[t + (k + 1) % 3]].multiply(g.bvhScale);
      out.Line(pose.transform(a), pose.transform(b), colour);
    }
}

}  // namespace

void SceneImpl::ResolveStep() {
  // Cleared before the scale is tested, so that switching visualization off also removes the last
  // step's lines.
  renderBuffer_.clear();
  const PxReal scale = visualization_[PxVisualizationParameter::eSCALE];
  if (scale == 0) return;
  // The scale multiplies lengths: a scale of 2 with actor axes at 0.5 gives axes one unit long.
  // For shapes, edges and bounds it is just an on/off switch.
  const PxReal axes = scale * visualization_[PxVisualizationParameter::eACTOR_AXES];
  const bool shapes = visualization_[PxVisualizationParameter::eCOLLISION_SHAPES] != 0;
  const bool edges = visualization_[PxVisualizationParameter::eCOLLISION_EDGES] != 0;
  for (RigidCore* actor : rigids_) {
    if (!actor->actorFlags.isSet(PxActorFlag::eVISUALIZATION)) continue;
    const PxTransform pose = actor->Pose();
    if (axes != 0) renderBuffer_.Axes(pose, axes);
    for (const auto& a : actor->attachments) {
      if (!a->shape->getFlags().isSet(PxShapeFlag::eVISUALIZATION)) continue;
      // The local pose is relative to the actor, so the actor's pose goes on the left.
      const PxTransform shapePose = pose * a->shape->getLocalPose();
      // The geometry comes from the attachment, not from the shape, while the local pose and flags
      // are the shape's.
      if (shapes) DrawShape(renderBuffer_, *a->geometry, shapePose, ShapeColour(*actor));
      if (edges) DrawMeshEdges(renderBuffer_, *a->geometry, shapePose, PxDebugColor::eARGB_YELLOW);
    }
  }
  const bool bounds = visualization_[PxVisualizationParameter::ePARTICLE_SYSTEM_BOUNDS] != 0;
  const PxReal velocity = scale * visualization_[PxVisualizationParameter::ePARTICLE_SYSTEM_VELOCITY];
  for (ParticleCore* p : particles_) {
    if (!p->Owner().getActorFlags().isSet(PxActorFlag::eVISUALIZATION)) continue;
    if (bounds) {
      const PxBounds3 b = p->Bounds();
      // Empty bounds have their minimum above their maximum and would give a box with negative
      // extents.
      if (!b.isEmpty()) renderBuffer_.Bounds(b, PxDebugColor::eARGB_CYAN);
    }
    if (velocity != 0)
      p->ForEachValid([&](const PxVec3& position, const PxVec3& v) {
        // The line's length is speed times the factor: a velocity of (0, 2, 0) with a factor of
        // 0.5 draws one unit upwards.
        renderBuffer_.Line(position, position + v * velocity, PxDebugColor::eARGB_BLUE);
      });
  }
}

}  // namespace physx::detail
