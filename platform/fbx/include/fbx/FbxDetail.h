#pragma once
// Inner pieces of the stand-in's object model: how a node's local transform
// is made of parts, and how a stack animates them. Not part of the SDK's
// interface; the loaders in src/ fill them.
#include <string>
#include <vector>
#include "fbx/FbxMath.h"

namespace fbx_detail {

struct Access;

struct Quaternion {
  double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

template <class T>
struct Key {
  double seconds;
  T value;
};

// Keys of one part of a node's transform; an empty list holds that
// component of the part's static matrix.
struct Track {
  std::vector<Key<FbxVector4>> positions;
  std::vector<Key<Quaternion>> rotations;
  std::vector<Key<FbxVector4>> scalings;
};

// One factor of a node's local transform. The local transform is the
// product of the parts in order; an animated part is translation * rotation *
// scaling of its track at the evaluated time.
struct TransformPart {
  enum Kind {
    eWhole,  // a transform that is not split into parts
    eTranslation,
    eRotationOffset,
    eRotationPivot,
    ePreRotation,
    eRotation,
    ePostRotation,
    eRotationPivotInverse,
    eScalingOffset,
    eScalingPivot,
    eScaling,
    eScalingPivotInverse
  };
  Kind kind = eWhole;
  FbxAMatrix matrix;
};

}  // namespace fbx_detail
