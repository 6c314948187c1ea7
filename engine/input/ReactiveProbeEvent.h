#pragma once
// Mouse picking: a ray through the cursor for one camera, dispatched as
// "reactive_probe" on a space. What the space holds answers by testing the
// ray and keeping the nearest hit: the physics scene through RaycastScene,
// flat things (sprites, surfaces) through IntersectSprite or
// IntersectSubplane.
#include "win32/ComPtr.h"
#include "Rendering/ICamera.h"
#include "d3d11/D3D11.h"
#include "foundation/Export.h"
#include "physx/PxPhysicsAPI.h"
#include "runtime/Event.h"
#include "xmath/XMath.h"

class Entity;
class MouseManager;

class QUORVEL_EXPORT ReactiveProbeEvent : public Event {
 public:
  // The ray of the camera through the cursor (the mouse's centred position).
  // A failed camera call throws HRESULTException.
  ReactiveProbeEvent(MouseManager* mouse, const DirectX::XMFLOAT2& position, Rendering::ICamera* camera);
  ~ReactiveProbeEvent() override;

  // The nearest blocking hit of actors whose entity has an active
  // "Reactive" component, kept when nearer than the hit so far.
  void RaycastScene(physx::PxScene* scene);
  // A rectangle in a plane: centre, half extents (x, y) and rotation; the
  // hit is kept for the entity when nearer than the hit so far.
  void IntersectSprite(DirectX::FXMVECTOR plane, DirectX::FXMVECTOR centre, DirectX::FXMVECTOR halfExtents,
                       DirectX::GXMVECTOR rotation, Entity* entity);
  // The same test, leaving the event alone: the distance from the origin,
  // the world hit point and the offset from the centre in the rectangle's
  // own frame.
  bool IntersectSubplane(DirectX::FXMVECTOR plane, DirectX::FXMVECTOR centre, DirectX::FXMVECTOR halfExtents,
                         DirectX::GXMVECTOR rotation, float* distance, DirectX::XMFLOAT4* hitPoint,
                         DirectX::XMFLOAT4* local) const;

  // Whether the cursor lies in the camera's viewport, both ends included.
  bool PointInViewport() const;

  MouseManager* mouse;
  // The cursor in client pixels, from the top-left corner, y down.
  DirectX::XMFLOAT2 point;
  D3D11_VIEWPORT viewport;
  ComPtr<Rendering::ICamera> camera;
  Entity* entity = nullptr;
  DirectX::XMFLOAT3 origin;
  DirectX::XMFLOAT3 direction;
  DirectX::XMFLOAT4 hitPoint{0, 0, 0, 0};
  float distance;
  float farDistance;
};

// Shapes count only when their actor's entity has an active "Reactive".
class QUORVEL_EXPORT OnlyCastReactives : public physx::PxQueryFilterCallback {
 public:
  physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                        const physx::PxRigidActor* actor, physx::PxHitFlags& queryFlags) override;
  physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit) override;
};
