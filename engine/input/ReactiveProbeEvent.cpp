/*
 * Carries one camera's ray through the cursor and keeps the nearest thing it meets. The
 * constructor takes ray and viewport from the camera and starts the best distance at the far clip
 * plane. RaycastScene and IntersectSprite replace entity, hit point and distance together, and
 * only for a strictly nearer hit, so listeners may answer in any order and a tie stays with the
 * first. IntersectSubplane does the plane geometry and leaves the event unchanged.
 */
#include "input/ReactiveProbeEvent.h"
#include <cmath>
#include "foundation/Exception.h"
#include "input/MouseManager.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Findable.h"

using namespace DirectX;

ReactiveProbeEvent::ReactiveProbeEvent(MouseManager* mouse, const XMFLOAT2& position, Rendering::ICamera* camera)
    : Event("reactive_probe"), mouse(mouse), camera(camera) {
  float nearZ = 0, farZ = 0;
  ThrowIfFailed(camera->GetClipPlanes(&nearZ, &farZ));
  farDistance = farZ;
  // With a far plane of 1000, a sprite at 1000 or beyond fails the same test that rejects hits
  // farther than the best one.
  distance = farZ;
  ThrowIfFailed(camera->GetViewport(&viewport));
  // Back from the centred frame (y up) to client pixels from the top left.
  const RECT rect = mouse->GetClientRect();
  const int w = (rect.right - rect.left) / 2;
  const int h = (rect.bottom - rect.top) / 2;
  // In an 800 by 600 client area the centred (-400, 300) becomes (0, 0), and the centre (0, 0)
  // becomes (400, 300).
  point = {position.x + static_cast<float>(w), static_cast<float>(h) - position.y};
  Rendering::Float4 rayOrigin{}, rayDirection{};
  ThrowIfFailed(camera->ScreenPointToRay(Rendering::Float2{point.x, point.y}, &rayOrigin, &rayDirection));
  origin = {rayOrigin.x, rayOrigin.y, rayOrigin.z};
  // PhysX needs a unit direction, and with one its hit distances compare directly with the lengths
  // measured for sprites.
  XMStoreFloat3(&direction, XMVector3Normalize(XMVectorSet(rayDirection.x, rayDirection.y, rayDirection.z, 0)));
}

ReactiveProbeEvent::~ReactiveProbeEvent() = default;

bool ReactiveProbeEvent::PointInViewport() const {
  return point.x >= viewport.TopLeftX && point.x <= viewport.TopLeftX + viewport.Width &&
         point.y >= viewport.TopLeftY && point.y <= viewport.TopLeftY + viewport.Height;
}

void ReactiveProbeEvent::RaycastScene(physx::PxScene* scene) {
  using namespace physx;
  PxHitBuffer<PxRaycastHit> hit;
  OnlyCastReactives filter;
  // All-zero filter data switches off PhysX's own mask test, which leaves the choice to preFilter.
  const PxQueryFilterData filterData(PxFilterData(0, 0, 0, 0),
                                     PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
  scene->raycast(PxVec3(origin.x, origin.y, origin.z), PxVec3(direction.x, direction.y, direction.z), farDistance, hit,
                 PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, filterData, &filter, nullptr);
  if (!hit.hasBlock || !(distance > hit.block.distance)) return;
  distance = hit.block.distance;
  // The actor's userData is read as the owning Entity, as in preFilter, which has already turned
  // away actors without one.
  entity = static_cast<Entity*>(hit.block.actor->userData);
  hitPoint = {hit.block.position.x, hit.block.position.y, hit.block.position.z, 1.0f};
}

bool ReactiveProbeEvent::IntersectSubplane(FXMVECTOR plane, FXMVECTOR centre, FXMVECTOR halfExtents, GXMVECTOR rotation,
                                           float* hitDistance, XMFLOAT4* hit, XMFLOAT4* local) const {
  const XMVECTOR from = XMLoadFloat3(&origin);
  const XMVECTOR along = XMLoadFloat3(&direction);
  const XMVECTOR at = XMPlaneIntersectLine(plane, from, XMVectorAdd(from, along));
  if (XMVector3IsNaN(at)) return false;  // parallel
  const XMVECTOR toHit = XMVectorSubtract(at, from);
  if (XMVectorGetX(XMVector3Dot(XMVector3Normalize(toHit), along)) < 0) return false;  // behind
  // Undoing the rotation puts the offset in the rectangle's own axes, where x and y compare
  // directly with the half extents. With half extents (2, 1), an offset of (1.5, -0.5) hits and
  // (1.5, 1.2) misses.
  const XMVECTOR offset = XMVector3InverseRotate(XMVectorSubtract(at, centre), rotation);
  if (std::fabs(XMVectorGetX(offset)) > XMVectorGetX(halfExtents) ||
      std::fabs(XMVectorGetY(offset)) > XMVectorGetY(halfExtents)) {
    return false;
  }
  // Each output may be null, and none is written on a miss.
  if (hitDistance) *hitDistance = XMVectorGetX(XMVector3Length(toHit));
  if (hit) XMStoreFloat4(hit, XMVectorSetW(at, 1.0f));
  if (local) XMStoreFloat4(local, offset);
  return true;
}

void ReactiveProbeEvent::IntersectSprite(FXMVECTOR plane, FXMVECTOR centre, FXMVECTOR halfExtents, GXMVECTOR rotation,
                                         Entity* hitEntity) {
  float d = 0;
  XMFLOAT4 at{};
  if (!IntersectSubplane(plane, centre, halfExtents, rotation, &d, &at, nullptr) || !(d < distance)) return;
  distance = d;
  entity = hitEntity;
  hitPoint = at;
}

// A missing actor, owner or component and an inactive "Reactive" all give eNONE, so the ray passes
// through that shape and can still reach a reactive one behind it.
physx::PxQueryHitType::Enum OnlyCastReactives::preFilter(const physx::PxFilterData&, const physx::PxShape*,
                                                         const physx::PxRigidActor* actor, physx::PxHitFlags&) {
  const auto* owner = actor ? static_cast<const Entity*>(actor->userData) : nullptr;
  const auto* reactive = owner ? dynamic_cast<const Reactive*>(owner->GetComponent("Reactive")) : nullptr;
  return reactive && reactive->Active ? physx::PxQueryHitType::eBLOCK : physx::PxQueryHitType::eNONE;
}

// The callback interface requires this method; the raycast above asks for the pre-filter only.
physx::PxQueryHitType::Enum OnlyCastReactives::postFilter(const physx::PxFilterData&, const physx::PxQueryHit&) {
  return physx::PxQueryHitType::eBLOCK;
}
