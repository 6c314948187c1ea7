#pragma once
// Time in FBX units (46186158000 per second), spans and take information.
#include "fbx/FbxCore.h"

class FBXSDK_DLL FbxTime {
 public:
  // Frame rates. The default mode is 30 frames per second, whatever rate a
  // file was made at.
  enum EMode {
    eDefaultMode,
    eFrames120,
    eFrames100,
    eFrames60,
    eFrames50,
    eFrames48,
    eFrames30,
    eFrames30Drop,
    eNTSCDropFrame,
    eNTSCFullFrame,
    ePAL,
    eFrames24,
    eFrames1000,
    eFilmFullFrame,
    eCustom,
    eFrames96,
    eFrames72,
    eFrames59dot94,
    eModesCount
  };

  static constexpr FbxLongLong kUnitsPerSecond = 46186158000LL;

  FbxTime(FbxLongLong time = 0) : time_(time) {}

  void Set(FbxLongLong time) { time_ = time; }
  FbxLongLong Get() const { return time_; }

  // Values beyond the range of FbxTime are clamped; NaN gives 0.
  void SetSecondDouble(double seconds);
  double GetSecondDouble() const;
  void SetFramePrecise(double frames, EMode mode = eDefaultMode);
  double GetFrameCountPrecise(EMode mode = eDefaultMode) const;
  void SetFrame(FbxLongLong frames, EMode mode = eDefaultMode);
  // Whole frames, rounded down.
  FbxLongLong GetFrameCount(EMode mode = eDefaultMode) const;

  // Frames per second of a mode (eCustom and eModesCount: the default rate).
  static double GetFrameRate(EMode mode);

  bool operator==(const FbxTime& other) const { return time_ == other.time_; }
  bool operator!=(const FbxTime& other) const { return time_ != other.time_; }
  bool operator<(const FbxTime& other) const { return time_ < other.time_; }
  bool operator<=(const FbxTime& other) const { return time_ <= other.time_; }
  bool operator>(const FbxTime& other) const { return time_ > other.time_; }
  bool operator>=(const FbxTime& other) const { return time_ >= other.time_; }
  FbxTime operator+(const FbxTime& other) const { return FbxTime(time_ + other.time_); }
  FbxTime operator-(const FbxTime& other) const { return FbxTime(time_ - other.time_); }

 private:
  FbxLongLong time_;
};

// Evaluates the static transforms, without animation.
#define FBXSDK_TIME_INFINITE FbxTime(0x7fffffffffffffffLL)

class FBXSDK_DLL FbxTimeSpan {
 public:
  FbxTimeSpan() = default;
  FbxTimeSpan(FbxTime start, FbxTime stop) : start_(start), stop_(stop) {}
  void Set(FbxTime start, FbxTime stop) {
    start_ = start;
    stop_ = stop;
  }
  FbxTime GetStart() const { return start_; }
  FbxTime GetStop() const { return stop_; }
  FbxTime GetDuration() const { return stop_ - start_; }

 private:
  FbxTime start_;
  FbxTime stop_;
};

class FBXSDK_DLL FbxTakeInfo {
 public:
  FbxString mName;
  FbxTimeSpan mLocalTimeSpan;
  FbxTimeSpan mReferenceTimeSpan;
};
