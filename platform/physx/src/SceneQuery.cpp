// Raycasts, sweeps and overlaps: candidates from Bullet's broadphase, the
// query flags and filters per shape, exact tests per shape, then the hits
// into the caller's buffer: the nearest blocking hit, and the touches not
// farther than it in the order of the actors' creation.
#include <btBulletCollisionCommon.h>
#include <algorithm>
#include "Narrowphase.h"
#include "Scene.h"

namespace physx::detail {
namespace {

// A query whose four words are zero accepts each shape. Otherwise one bit must be shared within
// the same word: query word0 = 6 passes a shape with word0 = 2, but query word0 = 4 fails a shape
// that has 4 only in word1.
bool WordsPass(const PxFilterData& query, const PxFilterData& shape) {
  if ((query.word0 | query.word1 | query.word2 | query.word3) == 0) return true;
  return ((query.word0 & shape.word0) | (query.word1 & shape.word1) | (query.word2 & shape.word2) |
          (query.word3 & shape.word3)) != 0;
}

// One query in two phases: Run collects the accepted hits, then Deliver writes them to the
// callback. Touches cannot go out during Run, because a nearer block found later may still rule
// them out. The object keeps references to its arguments, so it must not outlive the query call.
template <class HitType>
class QueryRun {
 public:
  QueryRun(PxHitCallback<HitType>& callback, const PxQueryFilterData& filterData, PxQueryFilterCallback* filter,
           bool hasDistance)
      : callback_(callback), filterData_(filterData), filter_(filter), hasDistance_(hasDistance) {}

  // Tests every shape of the candidates; test(attachment, pose, flags, hit)
  // fills a hit and says whether there is one.
  template <class Test>
  void Run(const std::vector<RigidCore*>& candidates, PxHitFlags hitFlags, Test&& test) {
    const PxQueryFlags flags = filterData_.flags;
    for (RigidCore* actor : candidates) {
      // A query with neither eSTATIC nor eDYNAMIC set finds nothing.
      if (actor->dynamic ? !flags.isSet(PxQueryFlag::eDYNAMIC) : !flags.isSet(PxQueryFlag::eSTATIC)) continue;
      for (const auto& attachment : actor->attachments) {
        ShapeImpl& shape = *attachment->shape;
        if (!shape.Queried() || !WordsPass(filterData_.data, shape.getQueryFilterData())) continue;
        // Without a filter callback a hit blocks, unless eNO_BLOCK turns it into a touch below.
        PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
        // A fresh copy for each shape, since preFilter may change the flags and that change must
        // not carry over to the next shape.
        PxHitFlags shapeFlags = hitFlags;
        if (flags.isSet(PxQueryFlag::ePREFILTER) && filter_ != nullptr) {
          type = filter_->preFilter(filterData_.data, &shape, &actor->owner, shapeFlags);
          if (type == PxQueryHitType::eNONE) continue;
        }
        HitType hit;
        // Set before the test because the tests fill in only geometric fields, and postFilter
        // needs to see the actor and shape.
        hit.actor = &actor->owner;
        hit.shape = &shape;
        if (!test(*attachment, shapeFlags, hit)) continue;
        if (flags.isSet(PxQueryFlag::ePOSTFILTER) && filter_ != nullptr) {
          // Replaces the answer of preFilter: a touch there can become a block here.
          type = filter_->postFilter(filterData_.data, hit);
          if (type == PxQueryHitType::eNONE) continue;
        }
        // Comes after both filters so that it overrides a block they asked for.
        if (flags.isSet(PxQueryFlag::eNO_BLOCK)) type = PxQueryHitType::eTOUCH;
        // The first accepted hit ends the search, so it need not be the nearest. It is stored as a
        // block even if a filter called it a touch, so Deliver reports it through hasBlock.
        if (flags.isSet(PxQueryFlag::eANY_HIT)) {
          found_.clear();
          found_.push_back({hit, PxQueryHitType::eBLOCK});
          return;
        }
        found_.push_back({hit, type});
        // An overlap has no distance: its first blocking hit ends it.
        if (!hasDistance_ && type == PxQueryHitType::eBLOCK) return;
      }
    }
  }

  // Picks the nearest block first, then passes on the touches up to its distance. With blocks at 5
  // and 3 and touches at 2, 3 and 4, the block at 3 is reported with the touches at 2 and 3.
  // Returns true if either kind was found.
  bool Deliver() {
    callback_.hasBlock = false;
    callback_.nbTouches = 0;
    const Found* block = nullptr;
    // The strict comparison keeps the earlier hit when two blocks are equally far.
    for (const Found& f : found_)
      if (f.type == PxQueryHitType::eBLOCK && (block == nullptr || Distance(f.hit) < Distance(block->hit))) block = &f;
    if (block != nullptr) {
      callback_.block = block->hit;
      callback_.hasBlock = true;
    }
    bool any = block != nullptr;
    for (const Found& f : found_) {
      if (f.type != PxQueryHitType::eTOUCH) continue;
      if (block != nullptr && Distance(f.hit) > Distance(block->hit)) continue;
      any = true;
      // Without a touch buffer one touch is enough to settle the return value, so the loop can
      // stop.
      if (callback_.touches == nullptr || callback_.maxNbTouches == 0) break;
      // The buffer is flushed only when a further touch needs room. With space for 4 and 10
      // touches, processTouches gets two batches of 4 and the last 2 stay in the buffer with
      // nbTouches = 2. A false return ends the delivery.
      if (callback_.nbTouches == callback_.maxNbTouches) {
        if (!callback_.processTouches(callback_.touches, callback_.nbTouches)) break;
        callback_.nbTouches = 0;
      }
      callback_.touches[callback_.nbTouches++] = f.hit;
    }
    // Also runs when nothing was found, but not for queries rejected by the argument checks, which
    // return before Deliver.
    callback_.finalizeQuery();
    return any;
  }

 private:
  struct Found {
    HitType hit;
    PxQueryHitType::Enum type;
  };
  // Overlap hits carry no distance and compare as 0, so the first block wins and no touch is
  // dropped as too far.
  PxReal Distance(const HitType& hit) const {
    if constexpr (std::is_base_of_v<PxLocationHit, HitType>) return hit.distance;
    return 0;
  }

  PxHitCallback<HitType>& callback_;
  const PxQueryFilterData& filterData_;
  PxQueryFilterCallback* filter_;
  bool hasDistance_;
  std::vector<Found> found_;
};

// Keeps only flags whose fields the tests fill in; eUV is added separately by raycast once u and v
// are set.
PxHitFlags Reported(PxHitFlags asked) {
  return asked & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE);
}

// The query geometry, when it is one a query can move.
std::shared_ptr<const GeometryData> QueryGeometry(const PxGeometry& geometry, const char* what) {
  const auto type = geometry.getType();
  if (type != PxGeometryType::eBOX && type != PxGeometryType::eSPHERE && type != PxGeometryType::eCAPSULE &&
      type != PxGeometryType::eCONVEXMESH) {
    Report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
           "PxScene::%s: only box, sphere, capsule and convex geometry can be queried", what);
    return nullptr;
  }
  auto g = GeometryData::Make(geometry);
  if (!g) Report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxScene::%s: the geometry is not valid", what);
  return g;
}

}  // namespace

bool SceneImpl::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                        PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
                        const PxQueryCache*) const {
  // Cleared before the checks so that a rejected call does not leave hits from an earlier one.
  hitCall.hasBlock = false;
  hitCall.nbTouches = 0;
  // A distance of 0 is accepted; a zero direction is not, as it is not normalized.
  if (!origin.isFinite() || !unitDir.isNormalized() || !std::isfinite(distance) || distance < 0) {
    PX_REPORT(eINVALID_PARAMETER, "PxScene::raycast: the ray is not valid");
    return false;
  }
  // Held until the return, so the filter and touch callbacks run inside the lock. They may call
  // back into the scene because the lock lets its owner enter again.
  SceneGuard guard(const_cast<SceneImpl*>(this));
  // The box around the whole segment. A slanted ray gets a box much larger than itself, and the
  // exact test drops the extra candidates.
  PxBounds3 bounds = PxBounds3::boundsOfPoints(origin, origin + unitDir * distance);
  std::vector<RigidCore*> candidates;
  Candidates(bounds, candidates);
  QueryRun<PxRaycastHit> run(hitCall, filterData, filterCall, true);
  run.Run(candidates, hitFlags, [&](const Attachment& a, PxHitFlags flags, PxRaycastHit& hit) {
    narrow::RayHit r;
    if (!narrow::Raycast(*a.geometry, a.QueryPose(), origin, unitDir, distance,
                         flags.isSet(PxHitFlag::eMESH_BOTH_SIDES), r))
      return false;
    hit.distance = r.distance;
    hit.position = origin + unitDir * r.distance;
    hit.normal = r.normal;
    hit.faceIndex = r.faceIndex;
    hit.flags = Reported(flags);
    // The eUV flag is set only together with u and v, so a caller can tell from hit.flags whether
    // they were filled in.
    if (r.faceIndex != 0xFFFFFFFF && flags.isSet(PxHitFlag::eUV)) {
      hit.u = r.u, hit.v = r.v;
      hit.flags |= PxHitFlag::eUV;
    }
    return true;
  });
  return run.Deliver();
}

bool SceneImpl::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                      PxSweepCallback& hitCall, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall, const PxQueryCache*, PxReal inflation) const {
  hitCall.hasBlock = false;
  hitCall.nbTouches = 0;
  if (!pose.isValid() || !unitDir.isNormalized() || !std::isfinite(distance) || distance < 0 ||
      !std::isfinite(inflation) || inflation < 0) {
    PX_REPORT(eINVALID_PARAMETER, "PxScene::sweep: the pose, direction, distance or inflation is not valid");
    return false;
  }
  // Checked before the lock is taken, so a bad geometry fails without waiting for a step.
  const auto query = QueryGeometry(geometry, "sweep");
  if (!query) return false;
  SceneGuard guard(const_cast<SceneImpl*>(this));
  // The shape moves without turning, so the boxes at its start and end, joined, cover the whole
  // path. Bounds of -1 to 1 on x, moved by 10 along x with inflation 0.5, become -1.5 to 11.5.
  PxBounds3 bounds = narrow::Bounds(*query, pose);
  bounds.include(narrow::Bounds(*query, PxTransform(pose.p + unitDir * distance, pose.q)));
  bounds = PxBounds3(bounds.minimum - PxVec3(inflation), bounds.maximum + PxVec3(inflation));
  std::vector<RigidCore*> candidates;
  Candidates(bounds, candidates);
  QueryRun<PxSweepHit> run(hitCall, filterData, filterCall, true);
  run.Run(candidates, hitFlags, [&](const Attachment& a, PxHitFlags flags, PxSweepHit& hit) {
    // Built anew for each shape, because flags may differ after preFilter.
    narrow::SweepOptions options;
    options.bothSides = flags.isSet(PxHitFlag::eMESH_BOTH_SIDES);
    options.ignoreInitialOverlap = flags.isSet(PxHitFlag::eASSUME_NO_INITIAL_OVERLAP);
    options.inflation = inflation;
    narrow::SweepHit s;
    if (!narrow::Sweep(*query, pose, unitDir, distance, *a.geometry, a.QueryPose(), options, s)) return false;
    hit.distance = s.distance;
    hit.position = s.position;
    hit.normal = s.normal;
    hit.faceIndex = s.faceIndex;
    hit.flags = Reported(flags);
    return true;
  });
  return run.Deliver();
}

bool SceneImpl::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                        const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const {
  hitCall.hasBlock = false;
  hitCall.nbTouches = 0;
  if (!pose.isValid()) {
    PX_REPORT(eINVALID_PARAMETER, "PxScene::overlap: the pose is not valid");
    return false;
  }
  const auto query = QueryGeometry(geometry, "overlap");
  if (!query) return false;
  SceneGuard guard(const_cast<SceneImpl*>(this));
  std::vector<RigidCore*> candidates;
  Candidates(narrow::Bounds(*query, pose), candidates);
  // With false here, Run stops at the first blocking hit.
  QueryRun<PxOverlapHit> run(hitCall, filterData, filterCall, false);
  run.Run(candidates, PxHitFlags(), [&](const Attachment& a, PxHitFlags, PxOverlapHit&) {
    return narrow::Overlap(*query, pose, *a.geometry, a.QueryPose());
  });
  return run.Deliver();
}

}  // namespace physx::detail
