// Spaces and levels: scenes registered in level order, paused and hidden
// spaces, replacement, and the level's errors, against a render system
// whose scenes record every call.
#include "WorldTestSupport.h"
#include "foundation/Value.h"
#include "runtime/Event.h"
#include "runtime/world/Space.h"

using namespace worldtest;

namespace {

// Exercises the life of spaces under a RootSpace, comparing the fixture's recorded render calls
// and scene list with expected values. Tests load a level from JSON, fetch spaces by name and,
// where updates matter, connect a counting handler to "logic_update" before calling LogicUpdate.
// Level texts name only asset files, so paused, hidden and blend settings come from the data.
// Errors are compared by their exact message or result code, and the scene list then shows whether
// a failed load left anything behind.
struct UpdateCounter {
  void On(UpdateEvent& event) {
    ++count;
    dt = event.dt;
  }
  int count = 0;
  double dt = 0;
};

class Spaces : public WorldTest {
 protected:
  // Puts a comma before each entry except the first, which it recognises because the text still
  // ends in '['. Two paths a and b give {"Spaces": [{"Space": "a"},{"Space": "b"}]}, and an empty
  // list gives an empty array. Paths go in unescaped, so they must not hold quotes or backslashes.
  static Serialization::Value Level(std::initializer_list<const char*> spaces) {
    std::string text = R"({"Spaces": [)";
    for (const char* space : spaces)
      text += std::string(text.back() == '[' ? "" : ",") + R"({"Space": ")" + space + "\"}";
    return Json(text + "]}");
  }
  static Serialization::Value Three() {
    return Level({"assets:/Spaces/Back.toml", "assets:/Spaces/Middle.json", "assets:/Spaces/Front.toml"});
  }
  // Filters by substring and keeps the recorded order. Calls on a scene pass as well as calls on
  // the render system, because the scene's own label, such as Scene#2, contains the word.
  std::vector<std::string> SceneCalls() const {
    std::vector<std::string> calls;
    for (const auto& call : renderSystem.Calls()) {
      if (call.find("Scene") != std::string::npos) calls.push_back(call);
    }
    return calls;
  }
};

TEST_F(Spaces, ALevelsSpacesAreOrderedAsItListsThem) {
  {
    // The inner block destroys the root before the call list is read below, so the removals are
    // part of the expected calls.
    RootSpace root;
    root.LoadLevel(Three());
    std::vector<std::string> names;
    for (Space* space : root) names.push_back(space->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Back", "Middle", "Front"}));

    const auto scenes = renderSystem.SceneList();
    ASSERT_EQ(scenes.size(), 3u);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      // The order value handed to AddScene is the space's index in the level: 0, 1, 2.
      EXPECT_EQ(scenes[i].first, static_cast<float>(i));
      EXPECT_EQ(static_cast<Rendering::IScene*>(scenes[i].second), (*std::next(root.begin(), i))->GetScene());
    }

    Space* back = root.GetSpace("Back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSpace(), back);
    // Two kinds of parent are involved: the space's event parent is the root, while the entity
    // parent of its top-level children is the space itself.
    EXPECT_EQ(back->EventHierarchy::Parent(), &root);
    Entity* tree = back->FindChild("Root");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetParent(), back) << "top-level entities hang under their space";
    EXPECT_EQ(tree->FindChild("A")->GetSpace(), back);
    EXPECT_EQ(root.GetSpace("Nope"), nullptr);
  }
  // The comparison is exact, so any additional scene call made while loading fails it. Only Middle
  // sets hidden and alpha to coverage, and both calls come after its scene was added. Removal runs
  // in reverse order: 3, 2, 1.
  EXPECT_EQ(
      SceneCalls(),
      (std::vector<std::string>{
          "RenderSystem.CreateScene(out)", "RenderSystem.AddScene(Scene#1, 0)", "RenderSystem.CreateScene(out)",
          "RenderSystem.AddScene(Scene#2, 1)", "Scene#2.SetHidden(true)", "Scene#2.SetAlphaToCoverage(false)",
          "RenderSystem.CreateScene(out)", "RenderSystem.AddScene(Scene#3, 2)", "RenderSystem.RemoveScene(Scene#3)",
          "RenderSystem.RemoveScene(Scene#2)", "RenderSystem.RemoveScene(Scene#1)"}));
  EXPECT_TRUE(renderSystem.SceneList().empty());
}

TEST_F(Spaces, PausedSpacesGetNoLogicUpdateHiddenOnesDo) {
  RootSpace root;
  root.LoadLevel(Three());
  UpdateCounter back, middle, front;
  auto a = root.GetSpace("Back")->Connect("logic_update", &back, &UpdateCounter::On);
  auto b = root.GetSpace("Middle")->Connect("logic_update", &middle, &UpdateCounter::On);
  auto c = root.GetSpace("Front")->Connect("logic_update", &front, &UpdateCounter::On);
  root.LogicUpdate(0.25);
  EXPECT_EQ(back.count, 1);
  EXPECT_EQ(back.dt, 0.25);
  EXPECT_EQ(middle.count, 1);
  // Front was loaded paused and Middle hidden, so this first update separates the two: hiding
  // affects only the scene, pausing stops the event.
  EXPECT_EQ(front.count, 0);
  EXPECT_TRUE(root.GetSpace("Front")->IsPaused());
  EXPECT_TRUE(root.GetSpace("Middle")->IsHidden());
  EXPECT_TRUE(root.GetSpace("Middle")->GetScene()->IsHidden());

  root.GetSpace("Front")->SetPaused(false);
  root.GetSpace("Middle")->SetHidden(false);
  root.LogicUpdate(0.5);
  // The count is 1 rather than 2 because only the second update reached Front; the one missed
  // while paused is not made up for.
  EXPECT_EQ(front.count, 1);
  EXPECT_FALSE(root.GetSpace("Middle")->GetScene()->IsHidden());
}

TEST_F(Spaces, AlphaToCoverageIsTurnedOffOnlyWhenAsked) {
  RootSpace root;
  root.LoadLevel(Three());
  EXPECT_FALSE(root.GetSpace("Back")->GetScene()->HasOwnBlendState());
  EXPECT_TRUE(root.GetSpace("Middle")->GetScene()->HasOwnBlendState());
  // Three spaces were loaded but one call was recorded: the setting is sent for Middle alone, and
  // Back's scene keeps no blend state of its own.
  EXPECT_EQ(renderSystem.Log().Count("SetAlphaToCoverage"), 1u);
}

TEST_F(Spaces, SceneSettingsPassThrough) {
  RootSpace root;
  root.LoadLevel(Level({"assets:/Spaces/Back.toml"}));
  Space* space = root.GetSpace("Back");
  EXPECT_EQ(space->GetRenderScale(), 1.0f);
  space->SetRenderScale(0.5f);
  space->SetBlurred(true);
  // Reading the value from the scene as well as from the space shows that the setter reached the
  // scene and did not stop at the space.
  EXPECT_EQ(space->GetScene()->GetRenderScale(), 0.5f);
  EXPECT_EQ(space->GetRenderScale(), 0.5f);
  EXPECT_TRUE(space->IsBlurred());
}

TEST_F(Spaces, ReplacingASpaceKeepsItsPlaceAndOrdersItsSceneLast) {
  RootSpace root;
  root.LoadLevel(Three());
  Space* old = root.GetSpace("Back");
  UpdateCounter oldCount, freshCount;
  auto oldConnection = old->Connect("logic_update", &oldCount, &UpdateCounter::On);

  Space* fresh = nullptr;
  // Ownership of the old space passes to the caller, who decides when it dies; the new one stays
  // owned by the root and is only pointed to by the out parameter.
  std::unique_ptr<Space> replaced = root.ReplaceSpace(old, "assets:/Spaces/Back.toml", &fresh);
  EXPECT_EQ(replaced.get(), old);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(root.Size(), 3u);
  EXPECT_EQ(root.GetSpace("Back"), fresh);
  EXPECT_EQ(*root.begin(), fresh) << "the old one's position in the level";
  EXPECT_FALSE(root.Contains(old));
  // The loaded scenes had orders 0, 1 and 2, so the new one gets 3. List position and scene order
  // therefore differ after a replacement: fresh is first in the root but last among the scenes.
  EXPECT_EQ(renderSystem.SceneList().back().first, 3.0f) << "ordered after every other scene";
  EXPECT_EQ(static_cast<Rendering::IScene*>(renderSystem.SceneList().back().second), fresh->GetScene());

  auto freshConnection = fresh->Connect("logic_update", &freshCount, &UpdateCounter::On);
  root.LogicUpdate(0.1);
  // The old space is still alive and its handler still connected, so a count of 0 means the root's
  // update no longer reaches it.
  EXPECT_EQ(oldCount.count, 0);
  EXPECT_EQ(freshCount.count, 1);
  EXPECT_EQ(old->EventHierarchy::Parent(), nullptr);

  // The pointer is fetched while the old space exists and is only compared afterwards, never
  // dereferenced, since reset destroys the space.
  Rendering::IScene* oldScene = old->GetScene();
  replaced.reset();
  for (const auto& [order, scene] : renderSystem.SceneList()) EXPECT_NE(scene, oldScene);

  // Constructed directly instead of through the root, so it is a real space that this root does
  // not hold. Null gives the same message.
  Space foreign("assets:/Spaces/Front.toml", 9);
  EXPECT_EQ(MessageOf([&] { root.ReplaceSpace(&foreign, "assets:/Spaces/Back.toml"); }),
            "Tried to replace a space that wasn't part of the game");
  EXPECT_EQ(MessageOf([&] { root.ReplaceSpace(nullptr, "assets:/Spaces/Back.toml"); }),
            "Tried to replace a space that wasn't part of the game");
  // Into the name of another space of the level.
  EXPECT_EQ(MessageOf([&] { root.ReplaceSpace(root.GetSpace("Front"), "assets:/Spaces/Middle.json"); }),
            "A space named 'Middle' is already part of the level (assets:/Spaces/Middle.json)");
  // None of the three refused replacements removed or added a space.
  EXPECT_EQ(root.Size(), 3u);
}

TEST_F(Spaces, RetiredSpacesLiveUntilTheUpdateEnds) {
  RootSpace root;
  root.LoadLevel(Level({"assets:/Spaces/Back.toml", "assets:/Spaces/Middle.json"}));
  // A handler of the first space replaces the second and then itself.
  struct Replacer {
    // Runs inside the root's update, on the very space it replaces. Handing each returned pointer
    // to Retire keeps that space alive; dropping it here would destroy the object whose handler is
    // still running.
    void On(UpdateEvent&) {
      Space* fresh = nullptr;
      root->Retire(root->ReplaceSpace(root->GetSpace("Middle"), "assets:/Spaces/Middle.json", &fresh));
      Space* self = root->GetSpace("Back");
      root->Retire(root->ReplaceSpace(self, "assets:/Spaces/Back.toml"));
      retiredDuring = root->RetiredCount();
      // Reads the space after it was replaced, which is valid only because the root still holds it
      // as retired.
      stillThere = self->GetName() == "Back";
    }
    RootSpace* root;
    std::size_t retiredDuring = 0;
    bool stillThere = false;
  } replacer{&root};
  UpdateCounter middle;
  auto a = root.GetSpace("Back")->Connect("logic_update", &replacer, &Replacer::On);
  auto b = root.GetSpace("Middle")->Connect("logic_update", &middle, &UpdateCounter::On);
  root.LogicUpdate(0.1);
  EXPECT_EQ(replacer.retiredDuring, 2u);
  EXPECT_TRUE(replacer.stillThere);
  // The counter is connected to the old Middle only, so 0 shows that the retired space was skipped
  // although the update had already begun when it was replaced.
  EXPECT_EQ(middle.count, 0) << "a space replaced during the update gets none";
  EXPECT_EQ(root.RetiredCount(), 0u) << "destroyed when the update ended";
  EXPECT_EQ(root.Size(), 2u);
  EXPECT_EQ(renderSystem.SceneList().size(), 2u);
}

TEST_F(Spaces, ASpaceAttachesItsComponentsBeforeItsEntitiesLoad) {
  RootSpace root;
  root.LoadLevel(Json(R"({"Spaces": [{"Space": "assets:/Spaces/Busy.toml"}]})"));
  Space* busy = root.GetSpace("Busy");
  ASSERT_NE(busy->GetTransform(), nullptr);
  Entity* child = busy->FindChild("UnitChild");
  ASSERT_NE(child, nullptr);
  // The test calls no Update itself, so the child's world position has to be right once the level
  // is loaded.
  ExpectVector(child->GetTransform()->GetWorldTranslation(), 1, 0, 5, 1);
}

TEST_F(Spaces, LevelErrorsAreReportedAndCleanedUp) {
  // In the first and third cases a valid space precedes the bad entry, so a scene already exists
  // when the error is thrown and has to be removed again.
  struct Case {
    Serialization::Value level;
    std::string message;
  } const cases[] = {
      {Json(R"({"Spaces": [{"Space": "assets:/Spaces/Back.toml"}, {"Space": 3}]})"),
       "Expect<String>: Spaces must be specified by asset string"},
      {Json(R"({"Spaces": [{"Other": 1}]})"), "Expect<String>: Spaces must be specified by asset string"},
      {Json(R"({"Spaces": [{"Space": "assets:/Spaces/Back.toml"}, {"Space": "assets:/Spaces/Back.toml"}]})"),
       "A space named 'Back' is already part of the level (assets:/Spaces/Back.toml)"},
      {Json(R"({"Spaces": [{"Space": "assets:/Spaces/Nope.toml"}]})"),
       "Failed to load resource assets:/Spaces/Nope.toml"},
      {Json(R"({"Spaces": [{"Space": "assets:/Spaces/Broken.toml"}]})"),
       "Expect<String>: A child must specify `Entity` as an asset string"},
  };
  for (const auto& c : cases) {
    // A new root for each case keeps a failed load from affecting the next; it is gone before the
    // scene list is checked after the loop.
    RootSpace root;
    EXPECT_EQ(MessageOf([&] { root.LoadLevel(c.level); }), c.message);
  }
  EXPECT_TRUE(renderSystem.SceneList().empty()) << "every scene made was removed again";

  RootSpace empty;
  // A level without a "Spaces" key is no error and simply loads nothing.
  empty.LoadLevel(Json(R"({"Other": 1})"));
  EXPECT_EQ(empty.Size(), 0u);
}

TEST_F(Spaces, RenderSystemFailuresAreHresultExceptions) {
  for (const char* method : {"CreateScene", "AddScene"}) {
    // Makes the named call fail. With AddScene the scene has already been created by then, so the
    // two cases stop at different stages of building a space.
    renderSystem.FailNext(method, E_OUTOFMEMORY);
    RootSpace root;
    try {
      root.AddSpace("assets:/Spaces/Back.toml");
      ADD_FAILURE() << method;
    } catch (const HRESULTException& e) {
      EXPECT_EQ(e.Result(), E_OUTOFMEMORY) << method;
    }
    EXPECT_EQ(root.Size(), 0u);
  }
  EXPECT_TRUE(renderSystem.SceneList().empty());
}

TEST_F(Spaces, EntitiesStayInTheirSpace) {
  RootSpace root;
  root.LoadLevel(Level({"assets:/Spaces/Back.toml", "assets:/Spaces/Front.toml"}));
  Space* back = root.GetSpace("Back");
  Space* front = root.GetSpace("Front");
  Entity* tree = back->FindChild("Root");
  EXPECT_EQ(
      MessageOf([&] { front->RemoveChild(tree); }),
      "Operation performed between two entities in different spaces `Entity('Front'):RemoveChild(Entity('Root'))`");
  // The leaf is built for the other space but has no parent there, so it is the entity's space
  // that gets it refused, not an existing parent.
  EXPECT_EQ(MessageOf([&] { front->AddChild(Build("assets:/Entities/Leaf.toml", back)); }),
            "Operation performed between two entities in different spaces `Entity('Front'):AddChild(Entity('Leaf'))`");
  EXPECT_EQ(tree->GetParent(), back);
}

// A plain TEST without the fixture, so no render system is installed when the space is
// constructed.
TEST(SpacesWithoutGraphics, NeedTheRenderSystem) {
  EXPECT_EQ(MessageOf([] { Space space("assets:/Spaces/Back.toml", 0); }),
            "A space needs the render system of the graphics system, and there is none yet");
}

}  // namespace
