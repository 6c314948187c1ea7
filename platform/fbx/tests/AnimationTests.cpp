/*
 * Checks that animation stacks, takes and keyed curves survive an import and drive the evaluated
 * transforms. The tests import a scene, find nodes by name and compare their transforms at a frame
 * with values worked out by hand. Evaluation follows the scene's current stack, so a test that
 * switches stacks must do so before the evaluations that depend on it. The first three tests read
 * fixture files; the last registers a scene described in memory and imports it by its registered
 * path.
 */
#include <cmath>
#include "FbxTestSupport.h"

namespace {

// Goes through the class-id criteria and a cast; the first test checks that the templated getter
// yields the same object for an index.
FbxAnimStack* StackAt(FbxScene* scene, int index) {
  return FbxCast<FbxAnimStack>(scene->GetSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), index));
}

TEST(FbxAnimation, StacksAndTakesOfAFile) {
  struct Case {
    const char* file;
    std::vector<std::pair<const char*, double>> stacks;  // name, last frame of the default mode
  };
  const Case cases[] = {
      {"column.fbx", {{"Walk", 48}, {"Run", 24}}},
      {"column_jump.fbx", {{"Jump", 12}}},
      // Two seconds at 24 frames per second are 60 frames of the default mode.
      {"rate24.fbx", {{"Swing", 60}}},
      {"crate.fbx", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto file = Import(DataPath(c.file));
    ASSERT_TRUE(file->ok) << file->error;
    ASSERT_EQ(file->scene->GetSrcObjectCount<FbxAnimStack>(), static_cast<int>(c.stacks.size()));
    // The first stack is current right after an import. For crate.fbx the list is empty, so this
    // compares with what index 0 gives in a scene without stacks, and the loop below is skipped.
    EXPECT_EQ(file->scene->GetCurrentAnimationStack(), StackAt(file->scene, 0));
    for (size_t i = 0; i < c.stacks.size(); ++i) {
      FbxAnimStack* stack = StackAt(file->scene, static_cast<int>(i));
      EXPECT_EQ(stack, file->scene->GetSrcObject<FbxAnimStack>(static_cast<int>(i)));
      EXPECT_STREQ(stack->GetName(), c.stacks[i].first);
      // Takes are found by the stack's name, so stack and take must agree on it.
      const FbxTakeInfo* take = file->scene->GetTakeInfo(stack->GetName());
      ASSERT_NE(take, nullptr);
      EXPECT_STREQ(take->mName.Buffer(), c.stacks[i].first);
      EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStart().GetFrameCountPrecise(), 0.0);
      EXPECT_NEAR(take->mLocalTimeSpan.GetStop().GetFrameCountPrecise(), c.stacks[i].second, 1e-6);
    }
    EXPECT_EQ(file->scene->GetTakeInfo("Nothing"), nullptr);
  }
}

TEST(FbxAnimation, EvaluatesBetweenKeysInTheCurrentStack) {
  auto column = Import(DataPath("column.fbx"));
  ASSERT_TRUE(column->ok) << column->error;
  FbxScene* scene = column->scene;
  FbxNode* hips = FindNode(scene, "Hips");
  FbxNode* spine = FindNode(scene, "Spine");
  ASSERT_EQ(hips->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eSkeleton);

  // Walk: the hips slide 4.8 along x over 48 frames while the spine turns 90
  // degrees about z.
  ExpectNear(hips->EvaluateGlobalTransform(Frame(12)), Translation(1.2, 0, 0), 1e-6);
  // Walk moves 4.8 / 48 = 0.1 per frame, so a fifth of a frame gives 0.02. Rounding to whole
  // frames would give 0.
  ExpectNear(hips->EvaluateGlobalTransform(Frame(0.2)), Translation(0.02, 0, 0), 1e-6);
  // Halfway through Walk the hips are at 2.4 and the spine, one unit above them, has turned 45 of
  // its 90 degrees.
  ExpectNear(spine->EvaluateGlobalTransform(Frame(24)), Translation(2.4, 1, 0) * RotationZ(45), 1e-6);
  // The local transform leaves out the slide of the hips.
  ExpectNear(spine->EvaluateLocalTransform(Frame(24)), Translation(0, 1, 0) * RotationZ(45), 1e-6);
  // Held after the last key.
  ExpectNear(hips->EvaluateGlobalTransform(Frame(100)), Translation(4.8, 0, 0), 1e-6);

  // Run: the hips rise by 1 over 24 frames; Walk's keys do not apply.
  scene->SetCurrentAnimationStack(StackAt(scene, 1));
  // Frame 12 of 24 is half the rise; x is back at 0 because Walk's slide is gone.
  ExpectNear(hips->EvaluateGlobalTransform(Frame(12)), Translation(0, 0.5, 0), 1e-6);
  // The spine adds its own offset of 1 to the hips' 0.5, and stays unturned.
  ExpectNear(spine->EvaluateGlobalTransform(Frame(12)), Translation(0, 1.5, 0), 1e-6);

  // Another file of the same bones: Jump lifts the hips by 2 and back.
  auto jump = Import(DataPath("column_jump.fbx"));
  ASSERT_TRUE(jump->ok) << jump->error;
  // Frame 6 is the top of the 12-frame jump: 2 from the hips plus 1 from the spine. At frame 9 the
  // hips are halfway down again.
  ExpectNear(FindNode(jump->scene, "Spine")->EvaluateGlobalTransform(Frame(6)), Translation(0, 3, 0), 1e-6);
  ExpectNear(FindNode(jump->scene, "Hips")->EvaluateGlobalTransform(Frame(9)), Translation(0, 1, 0), 1e-6);

  // No stack, or the infinite time: the file's static transforms.
  scene->SetCurrentAnimationStack(nullptr);
  ExpectNear(spine->EvaluateGlobalTransform(Frame(12)), Translation(0, 1, 0), 1e-6);
  // Walk is made current again so that the next check shows the infinite time overriding a stack
  // that would otherwise apply.
  scene->SetCurrentAnimationStack(StackAt(scene, 0));
  ExpectNear(spine->EvaluateGlobalTransform(FBXSDK_TIME_INFINITE), Translation(0, 1, 0), 1e-6);
}

TEST(FbxAnimation, TurnsAboutARotationPivot) {
  auto arm = Import(DataPath("rate24.fbx"));
  ASSERT_TRUE(arm->ok) << arm->error;
  FbxNode* hand = FindNode(arm->scene, "Hand");
  FbxNode* armNode = FindNode(arm->scene, "Arm");
  // Swing turns the arm 90 degrees about z at the pivot (1, 0, 0) over two
  // seconds; one second in, it has turned 45.
  const FbxAMatrix pivoted = Translation(1, 0, 0) * RotationZ(45) * Translation(-1, 0, 0);
  ExpectNear(armNode->EvaluateGlobalTransform(Frame(30)), pivoted, 1e-6);
  const double half = std::sqrt(0.5);
  // The hand rests at (2, 0, 0), one unit from the pivot, so it circles (1, 0, 0) with radius 1
  // and ends at (1, 1, 0).
  ExpectNear(hand->EvaluateGlobalTransform(Frame(30)).GetT(), FbxVector4(1 + half, half, 0), 1e-6);
  ExpectNear(hand->EvaluateGlobalTransform(Frame(60)).GetT(), FbxVector4(1, 1, 0), 1e-6);
  // Before the first key the first value holds.
  ExpectNear(hand->EvaluateGlobalTransform(Frame(-5)).GetT(), FbxVector4(2, 0, 0), 1e-6);
}

TEST(FbxAnimation, KeyedStacksBuiltInMemory) {
  FbxTest::Scene description{
      .nodes = {{.name = "Root",
                 .attribute = FbxNodeAttribute::eSkeleton,
                 .rotationPivot = {1, 0, 0},
                 .children = {{.name = "Tip", .translation = {2, 0, 0}}}}},
      .stacks =
          {
              {.name = "Turn",
               .start = 0,
               .stop = 30,
               .curves = {{.node = "Root",
                           .property = FbxTest::Property::eRotation,
                           .keys = {{30, {0, 0, 90}}, {0, {0, 0, 0}}}}}},
              {.name = "Move",
               .start = 10,
               .stop = 20,
               .takeInfo = false,
               .curves = {{.node = "Root",
                           .property = FbxTest::Property::eTranslation,
                           .keys = {{10, {0, 0, 0}}, {20, {0, 4, 0}}}},
                          {.node = "Root", .property = FbxTest::Property::eRotationPivot, .keys = {{10, {0, 0, 0}}}}}},
          },
  };
  // Named so that it lives past the Import below; an unnamed temporary would be destroyed before
  // it.
  const FbxTest::Registration registration("memory:keyed.fbx", description);
  auto keyed = Import("memory:keyed.fbx");
  ASSERT_TRUE(keyed->ok) << keyed->error;
  FbxScene* scene = keyed->scene;
  FbxNode* tip = FindNode(scene, "Tip");

  // Keys given out of order are sorted; the pivot moves the turn's centre.
  ExpectNear(tip->EvaluateGlobalTransform(Frame(15)).GetT(), FbxVector4(1 + std::sqrt(0.5), std::sqrt(0.5), 0), 1e-9);
  // Tip lies one unit from the pivot at (1, 0, 0), so the full 90 degrees bring it to (1, 1, 0).
  ExpectNear(tip->EvaluateGlobalTransform(Frame(30)).GetT(), FbxVector4(1, 1, 0), 1e-9);

  // A stack without take information; the pivot keyed to zero.
  ASSERT_EQ(scene->GetTakeInfo("Move"), nullptr);
  FbxAnimStack* move = StackAt(scene, 1);
  // The stack's own time span still starts at 10 although no take describes it.
  EXPECT_NEAR(move->GetLocalTimeSpan().GetStart().GetFrameCountPrecise(), 10, 1e-9);
  scene->SetCurrentAnimationStack(move);
  // Frame 15 is halfway between the keys at 10 and 20, so y is 2; Turn's rotation no longer
  // applies.
  ExpectNear(tip->EvaluateGlobalTransform(Frame(15)).GetT(), FbxVector4(2, 2, 0), 1e-9);
  ExpectNear(tip->EvaluateGlobalTransform(Frame(0)).GetT(), FbxVector4(2, 0, 0), 1e-9);

  // The curve names node X in a scene without nodes, and the description is refused at
  // registration, before any import.
  EXPECT_THROW(
      FbxTest::Register("memory:bad.fbx", FbxTest::Scene{.stacks = {{.name = "S", .curves = {{.node = "X"}}}}}),
      std::invalid_argument);
}

}  // namespace
