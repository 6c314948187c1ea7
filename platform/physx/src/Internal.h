#pragma once
// Shared helpers of the implementation: error reports and conversions
// between our types and Bullet's.
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>
#include <atomic>
#include "physx/PxPhysicsAPI.h"

namespace physx::detail {

// Sends a report to the foundation's error callback (or stderr without one).
void Report(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define PX_REPORT(code, ...) ::physx::detail::Report(::physx::PxErrorCode::code, __FILE__, __LINE__, __VA_ARGS__)

inline btVector3 ToBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline PxVec3 ToPx(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline PxQuat ToPx(const btQuaternion& q) { return PxQuat(q.x(), q.y(), q.z(), q.w()); }
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxTransform ToPx(const btTransform& t) { return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation())); }

inline bool IsFinite(float f) { return std::isfinite(f); }

// A count of references: the creator's one plus one per user inside the
// library (an actor for its shapes, a shape for its materials and mesh).
class RefCount {
 public:
  void Acquire() { count_.fetch_add(1, std::memory_order_relaxed); }
  // True when the last reference went.
  bool Drop() { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  PxU32 Get() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<PxU32> count_{1};
};

// The rotation that turns the X axis onto the unit vector.
inline PxQuat RotationFromX(const PxVec3& to) {
  const PxVec3 from(1, 0, 0);
  const PxReal d = from.dot(to);
  if (d > 0.999999f) return PxQuat(PxIdentity);
  if (d < -0.999999f) return PxQuat(0, 1, 0, 0);  // half turn about Y
  const PxVec3 axis = from.cross(to);
  PxQuat q(axis.x, axis.y, axis.z, 1 + d);
  q.normalize();
  return q;
}

}  // namespace physx::detail
