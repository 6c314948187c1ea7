/*
 * Times are whole numbers of a fixed unit, and seconds and frames are converted to and from it in
 * floating point. The setters round to the nearest unit through ClampToTime, which also bounds
 * results that do not fit.
 */
#include "fbx/FbxTime.h"
#include <cmath>
#include <limits>

namespace {

constexpr double kDefaultRate = 30.0;

// NaN becomes 0 and values out of range stop at the nearest end, since converting them directly
// would have no defined result. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
FbxLongLong ClampToTime(double units) {
  if (std::isnan(units)) return 0;
  // The largest double below 2^63 keeps the conversion defined.
  constexpr double kLimit = 9223372036854774784.0;
  if (units >= kLimit) return std::numeric_limits<FbxLongLong>::max();
  if (units <= -kLimit) return std::numeric_limits<FbxLongLong>::min();
  return std::llround(units);
}

}  // namespace

double FbxTime::GetFrameRate(EMode mode) {
  switch (mode) {
    case eFrames120:
      return 120.0;
    case eFrames100:
      return 100.0;
    case eFrames60:
      return 60.0;
    case eFrames50:
      return 50.0;
    case eFrames48:
      return 48.0;
    case eFrames30:
      return 30.0;
    case eFrames30Drop:
      return 30.0;
    case eNTSCDropFrame:
      return 29.97002617;
    case eNTSCFullFrame:
      return 29.97002617;
    case ePAL:
      return 25.0;
    case eFrames24:
      return 24.0;
    case eFrames1000:
      return 1000.0;
    case eFilmFullFrame:
      return 23.976;
    case eFrames96:
      return 96.0;
    case eFrames72:
      return 72.0;
    case eFrames59dot94:
      return 59.94;
    // Modes not listed above, eDefaultMode among them, use the default rate.
    default:
      return kDefaultRate;
  }
}

void FbxTime::SetSecondDouble(double seconds) { time_ = ClampToTime(seconds * static_cast<double>(kUnitsPerSecond)); }

double FbxTime::GetSecondDouble() const { return static_cast<double>(time_) / static_cast<double>(kUnitsPerSecond); }

void FbxTime::SetFramePrecise(double frames, EMode mode) {
  // The bracket is the number of units per frame, so the mode must match when the count is read
  // back.
  time_ = ClampToTime(frames * (static_cast<double>(kUnitsPerSecond) / GetFrameRate(mode)));
}

double FbxTime::GetFrameCountPrecise(EMode mode) const {
  return static_cast<double>(time_) / (static_cast<double>(kUnitsPerSecond) / GetFrameRate(mode));
}

void FbxTime::SetFrame(FbxLongLong frames, EMode mode) { SetFramePrecise(static_cast<double>(frames), mode); }

// Rounds down, not towards zero: half a frame before zero is frame -1.
FbxLongLong FbxTime::GetFrameCount(EMode mode) const { return ClampToTime(std::floor(GetFrameCountPrecise(mode))); }
