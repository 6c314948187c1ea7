#pragma once
// Scene queries: hit records, hit buffers and the filters that pick shapes.
#include "physx/PxActor.h"

namespace physx {

struct PxHitFlag {
  enum Enum {
    ePOSITION = (1 << 0),
    eNORMAL = (1 << 1),
    eDISTANCE = (1 << 2),
    eUV = (1 << 3),
    // Shapes the sweep starts in are not reported at distance 0.
    eASSUME_NO_INITIAL_OVERLAP = (1 << 4),
    // Triangle meshes are hit from behind too.
    eMESH_BOTH_SIDES = (1 << 7),
    eDEFAULT = ePOSITION | eNORMAL | eDISTANCE
  };
};
using PxHitFlags = PxFlags<PxHitFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxHitFlag::Enum, PxU16)

struct PxQueryFlag {
  enum Enum {
    eSTATIC = (1 << 0),
    // Dynamic and kinematic actors.
    eDYNAMIC = (1 << 1),
    ePREFILTER = (1 << 2),
    ePOSTFILTER = (1 << 3),
    // The first blocking hit ends the query.
    eANY_HIT = (1 << 4),
    // Every hit counts as a touch.
    eNO_BLOCK = (1 << 5)
  };
};
using PxQueryFlags = PxFlags<PxQueryFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxQueryFlag::Enum, PxU16)

struct PxQueryHitType {
  enum Enum { eNONE = 0, eTOUCH = 1, eBLOCK = 2 };
};

// Filter words of the query and which actors it looks at. When any word is
// nonzero, a shape is looked at only when some word of its query filter data
// shares a bit with the same word here.
struct PxQueryFilterData {
  PxQueryFilterData() : data(), flags(PxQueryFlag::eDYNAMIC | PxQueryFlag::eSTATIC) {}
  PxQueryFilterData(const PxFilterData& fd, PxQueryFlags f) : data(fd), flags(f) {}
  explicit PxQueryFilterData(PxQueryFlags f) : data(), flags(f) {}

  PxFilterData data;
  PxQueryFlags flags;
};

struct PxActorShape {
  PxRigidActor* actor = nullptr;
  PxShape* shape = nullptr;
};

struct PxQueryHit : PxActorShape {
  // The triangle of a mesh hit; otherwise 0xFFFFFFFF.
  PxU32 faceIndex = 0xFFFFFFFF;
};

struct PxLocationHit : PxQueryHit {
  // Which of position, normal and distance are set.
  PxHitFlags flags;
  PxVec3 position;
  PxVec3 normal;
  PxF32 distance = PX_MAX_F32;
};

struct PxRaycastHit : PxLocationHit {
  // Barycentric coordinates of a mesh hit.
  PxReal u = 0, v = 0;
};
struct PxSweepHit : PxLocationHit {};
struct PxOverlapHit : PxQueryHit {};

// Picks shapes before they are tested (preFilter, with ePREFILTER) and hits
// after (postFilter, with ePOSTFILTER). Called on the querying thread.
class PX_API PxQueryFilterCallback {
 public:
  virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                         const PxRigidActor* actor, PxHitFlags& queryFlags) = 0;
  virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
  virtual ~PxQueryFilterCallback() = default;
};

// Where a query puts its hits: the nearest blocking hit in block, touches
// (hits nearer than the block) in the touch array. When the array is full,
// processTouches gets it; returning true empties it and goes on, false ends
// the query.
template <typename HitType>
class PxHitCallback {
 public:
  PxHitCallback(HitType* touchBuffer, PxU32 maxTouches)
      : hasBlock(false), touches(touchBuffer), maxNbTouches(maxTouches), nbTouches(0) {}
  virtual ~PxHitCallback() = default;

  virtual PxAgain processTouches(const HitType* buffer, PxU32 nbHits) = 0;
  virtual void finalizeQuery() {}

  bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

  HitType block;
  bool hasBlock;
  HitType* touches;
  PxU32 maxNbTouches;
  PxU32 nbTouches;
};

// Keeps the hits that fit in its buffer; further touches are dropped.
template <typename HitType>
class PxHitBuffer : public PxHitCallback<HitType> {
 public:
  explicit PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 maxTouches = 0)
      : PxHitCallback<HitType>(touchBuffer, maxTouches) {}

  PxU32 getNbAnyHits() const { return getNbTouches() + PxU32(this->hasBlock); }
  const HitType& getAnyHit(PxU32 index) const { return index < getNbTouches() ? getTouches()[index] : this->block; }
  PxU32 getNbTouches() const { return this->nbTouches; }
  const HitType* getTouches() const { return this->touches; }
  const HitType& getTouch(PxU32 index) const { return getTouches()[index]; }
  PxU32 getMaxNbTouches() const { return this->maxNbTouches; }

  PxAgain processTouches(const HitType*, PxU32) override { return false; }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

// Buffers with room for N touches of their own.
template <int N>
struct PxRaycastBufferN : PxRaycastBuffer {
  PxRaycastBufferN() : PxRaycastBuffer(hits, N) {}
  PxRaycastHit hits[N];
};
template <int N>
struct PxSweepBufferN : PxSweepBuffer {
  PxSweepBufferN() : PxSweepBuffer(hits, N) {}
  PxSweepHit hits[N];
};
template <int N>
struct PxOverlapBufferN : PxOverlapBuffer {
  PxOverlapBufferN() : PxOverlapBuffer(hits, N) {}
  PxOverlapHit hits[N];
};

// A shape to test first; the result does not depend on it.
struct PxQueryCache {
  PxShape* shape = nullptr;
  PxRigidActor* actor = nullptr;
  PxU32 faceIndex = 0xFFFFFFFF;
};

}  // namespace physx
