/*
 * Checks FbxAMatrix and FbxTime with values small enough to work out by hand. The matrix tests
 * compose a translation, a rotation in degrees and a scaling, then map points, multiply, take
 * apart and invert. The time tests set a time in one unit and read it back in another. Each test
 * makes its own objects, so their order does not matter.
 */
#include <cmath>
#include <limits>
#include "FbxTestSupport.h"

namespace {

TEST(FbxAMatrix, KeepsTheTranslationInRowThreeAndAppliesTheRightFactorFirst) {
  const FbxAMatrix m(FbxVector4(1, 2, 3), FbxVector4(0, 0, 90), FbxVector4(2, 2, 2));
  EXPECT_EQ(m.Get(3, 0), 1.0);
  EXPECT_EQ(m.Get(3, 1), 2.0);
  EXPECT_EQ(m.Get(3, 2), 3.0);
  // Scaled, turned, then moved.
  ExpectNear(m.MultT(FbxVector4(1, 0, 0)), FbxVector4(1, 4, 3));

  // The right factor acts first: (1, 0, 0) turns to (0, 1, 0), then moves to (1, 1, 0). Swapped,
  // it moves to (2, 0, 0), then turns to (0, 2, 0).
  ExpectNear((Translation(1, 0, 0) * RotationZ(90)).MultT(FbxVector4(1, 0, 0)), FbxVector4(1, 1, 0));
  ExpectNear((RotationZ(90) * Translation(1, 0, 0)).MultT(FbxVector4(1, 0, 0)), FbxVector4(0, 2, 0));
  FbxAMatrix product = RotationZ(90);
  product *= Translation(1, 0, 0);
  ExpectNear(product, RotationZ(90) * Translation(1, 0, 0));
}

TEST(FbxAMatrix, TurnsAboutXThenYThenZ) {
  const FbxAMatrix m(FbxVector4(0, 0, 0), FbxVector4(90, 90, 0), FbxVector4(1, 1, 1));
  // About X: y goes to z; then about Y: z goes to x.
  ExpectNear(m.MultT(FbxVector4(0, 1, 0)), FbxVector4(1, 0, 0));
  ExpectNear(m.MultR(FbxVector4(0, 1, 0)), FbxVector4(1, 0, 0));
  // MultR uses the rotation alone, so the move by (5, 5, 5) leaves no trace.
  ExpectNear(Translation(5, 5, 5).MultR(FbxVector4(0, 1, 0)), FbxVector4(0, 1, 0));
}

TEST(FbxAMatrix, DecomposesWhatItComposed) {
  struct Case {
    FbxVector4 t, r, s;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},  {{1, -2, 3}, {10, 20, 30}, {1, 2, 3}}, {{0, 1, 0}, {-45, 0, 170}, {1, 1, 1}},
      {{4, 0, 0}, {0, 90, 0}, {2, 2, 2}}, {{0, 0, 0}, {30, -90, 10}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 45}, {-1, 1, 1}},
  };
  for (const Case& c : cases) {
    const FbxAMatrix m(c.t, c.r, c.s);
    // Compares matrices, not angles: at a Y angle of -90 or with a mirroring scale, other angles
    // and signs can describe the same matrix.
    ExpectNear(FbxAMatrix(m.GetT(), m.GetR(), m.GetS()), m, 1e-9);
  }
  const FbxAMatrix plain(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(1, 2, 3));
  ExpectNear(plain.GetR(), FbxVector4(10, 20, 30));
  ExpectNear(plain.GetS(), FbxVector4(1, 2, 3));
}

TEST(FbxAMatrix, InvertsAndGivesZerosWithoutAnInverse) {
  const FbxAMatrix m(FbxVector4(1, -2, 3), FbxVector4(10, 20, 30), FbxVector4(1, 2, 3));
  ExpectNear(m * m.Inverse(), FbxAMatrix(), 1e-12);
  ExpectNear(m.Inverse() * m, FbxAMatrix(), 1e-12);
  // A Y scale of 0 flattens space, so no inverse exists; the result is zero in all 16 cells,
  // corner (3, 3) included.
  const FbxAMatrix flat(FbxVector4(1, 0, 0), FbxVector4(0, 0, 0), FbxVector4(1, 0, 1));
  const FbxAMatrix zeros = flat.Inverse();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(zeros.Get(r, c), 0.0);
  }
}

TEST(FbxTime, CountsFramesOfTheDefaultModeAtThirtyPerSecond) {
  FbxTime time;
  time.SetFramePrecise(48);
  EXPECT_DOUBLE_EQ(time.GetSecondDouble(), 1.6);
  EXPECT_DOUBLE_EQ(time.GetFrameCountPrecise(), 48.0);
  // 48 frames at 30 per second are 1.6 s, and 1.6 * 24 = 38.4; the precise count keeps the
  // fraction.
  EXPECT_DOUBLE_EQ(time.GetFrameCountPrecise(FbxTime::eFrames24), 38.4);
  EXPECT_EQ(time.Get(), 48 * FbxTime::kUnitsPerSecond / 30);
  time.SetFramePrecise(0.2);
  EXPECT_DOUBLE_EQ(time.GetFrameCountPrecise(), 0.2);
  time.SetSecondDouble(2.0);
  EXPECT_DOUBLE_EQ(time.GetFrameCountPrecise(FbxTime::eDefaultMode), 60.0);
  EXPECT_EQ(time.GetFrameCount(FbxTime::eFrames24), 48);
  time.SetFrame(12, FbxTime::eFrames24);
  EXPECT_DOUBLE_EQ(time.GetSecondDouble(), 0.5);
}

TEST(FbxTime, ClampsWhatItCannotHold) {
  FbxTime time;
  time.SetSecondDouble(1e300);
  EXPECT_EQ(time.Get(), std::numeric_limits<FbxLongLong>::max());
  time.SetFramePrecise(-1e300);
  EXPECT_EQ(time.Get(), std::numeric_limits<FbxLongLong>::min());
  // NaN lies at neither end of the range, so it becomes 0.
  time.SetFramePrecise(std::nan(""));
  EXPECT_EQ(time.Get(), 0);
}

}  // namespace
