#include "PhysicsTestSupport.h"
#include <algorithm>
#include "Rendering/IRenderSystem.h"
#include "physics/PhysicsSystem.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/EntityRef.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Transform.h"
#include "win32/Clock.h"
#include "win32/WindowTest.h"

namespace physicstest {

namespace {
// Returns references to static strings, so they outlive the call. An unknown name fails the test
// and yields an empty entry.
const std::string& EntryOf(const std::string& system) {
  static const std::vector<std::pair<std::string, std::string>> entries = {{"Time", "SysTimeInit"},
                                                                           {"Entity", "SysEntityInit"},
                                                                           {"Physics", "SysPhysicsInit"},
                                                                           {"Graphics", "SysGraphicsInit"}};
  for (const auto& [name, entry] : entries) {
    if (name == system) return entry;
  }
  ADD_FAILURE() << "no engine system " << system;
  static const std::string none;
  return none;
}

// Sorts a copy, lowest priority value first; systems of equal priority keep the order in which
// they were added.
std::vector<System*> InPriorityOrder(const Game& game) {
  std::vector<System*> ordered = game.Systems();
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const System* a, const System* b) { return a->Priority() < b->Priority(); });
  return ordered;
}

// Goes from parent to children. An entity without a Transform is passed over, but its children are
// still visited.
void UpdateTree(Entity& entity) {
  if (Transform* t = entity.GetTransform()) t->Update();
  for (auto& [address, child] : entity.GetChildren()) UpdateTree(*child);
}
}  // namespace

// The working directory changes here, but the check waits for SetUp, as ASSERT can't be used in a
// constructor.
PhysicsTest::PhysicsTest() : cwd_(QUORVEL_PHYSICS_TEST_GAME) {}
PhysicsTest::~PhysicsTest() = default;

void PhysicsTest::SetUp() {
  ASSERT_TRUE(cwd_.ok());
  WindowTest::Reset();
  // The clock reads this fixture's now_, so TearDown has to remove the source before the fixture
  // goes.
  SetPerformanceCounterSource([this] { return now_; });
  // As the engine's entry does before a game starts.
  RegisterBuiltinComponentFactories();
  lua_.emplace();
  L = lua_->L;
  graphics_ = std::make_unique<FakeGraphics>(&testRenderer_);
}

void PhysicsTest::TearDown() {
  // The level goes while the physics it was made with is alive, as when the
  // game shuts down; then the game and its systems.
  if (game) {
    if (auto* entities = dynamic_cast<EntitySystem*>(game->GetSystem("Entity"))) entities->Shutdown();
  }
  // Lua made the game and owns it, so the pointer is dropped before the Lua state is closed.
  game = nullptr;
  lua_.reset();
  graphics_.reset();
  // Checked only now, when the game, Lua and the graphics have let go of their render objects;
  // earlier, references still in use would be counted.
  EXPECT_TRUE(testRenderer_.ReferenceProblems().empty()) << testing::PrintToString(testRenderer_.ReferenceProblems());
  WindowTest::Reset();
  SetPerformanceCounterSource(nullptr);
}

Game& PhysicsTest::MakeGame(const Strings& systems) {
  std::string chunk = "game = GameImpl()\ngame.start_level = 'assets:/Levels/Empty.json'\n";
  for (const std::string& system : systems) {
    // "Time", for example, adds game:add_system("Time", "QuorvelEngine.dll", "SysTimeInit").
    chunk += "game:add_system(\"" + system + "\", \"QuorvelEngine.dll\", \"" + EntryOf(system) + "\")\n";
  }
  {
    testsupport::StreamCapture out(std::cout);
    RunLua(chunk);
  }
  game = luabind::object_cast<Game*>(luabind::globals(L)["game"]);
  for (System* system : InPriorityOrder(*game)) system->Initialize(game);
  return *game;
}

Game& PhysicsTest::MakeGameFrom(const std::string& config) {
  {
    testsupport::StreamCapture out(std::cout);
    RunLua("game = GameImpl()\ngame:load_config(\"" + config + "\")");
  }
  game = luabind::object_cast<Game*>(luabind::globals(L)["game"]);
  for (System* system : InPriorityOrder(*game)) system->Initialize(game);
  return *game;
}

Space& PhysicsTest::AddSpace(const std::string& asset) {
  // Only the first space loads the empty level; later ones join the same root.
  if (!Entities().GetRootSpace()) Entities().LoadLevel("assets:/Levels/Empty.json");
  Space* space = Entities().AddSpace(asset);
  luabind::globals(L)["space"] = EntityRef::To(space);
  // spawn looks up `space` when it is called, so it always fills the space added last.
  RunLua("function spawn(data) return space:create_child(serialization.from_lua(data)) end");
  return *space;
}

void PhysicsTest::Frame(double milliseconds) {
  // The clock counts nanoseconds: a frame of 16 ms adds 16,000,000. It moves first, so this
  // frame's updates already see the new time.
  now_ += static_cast<std::int64_t>(milliseconds * 1e6);
  Event frame("new_frame");
  game->Dispatch(frame);
  for (System* system : InPriorityOrder(*game)) system->Update();
  // A real graphics system draws the frame itself.
  if (game->GetSystem("Graphics")) return;

  auto* entities = dynamic_cast<EntitySystem*>(game->GetSystem("Entity"));
  RootSpace* root = entities ? entities->GetRootSpace() : nullptr;
  if (!root) return;
  for (Space* space : *root) UpdateTree(*space);
  UpdateEvent before("before_draw", *game);
  for (Space* space : *root) space->Dispatch(before);
  ASSERT_EQ(testRenderer_.RenderFrame(), S_OK);
  UpdateEvent after("after_draw", *game);
  for (Space* space : *root) space->Dispatch(after);
}

void PhysicsTest::RunLua(const std::string& chunk) {
  const std::string error = lua_->Run(chunk);
  // Ends RunLua only; the calling test carries on after the failure.
  ASSERT_EQ(error, "") << chunk;
}

double PhysicsTest::LuaNumber(const std::string& expression) {
  const std::string text = Lua(expression);
  // std::stod throws on empty text; this value instead fails the caller's comparison.
  return text.empty() ? -1e30 : std::stod(text);
}

EntitySystem& PhysicsTest::Entities() {
  auto* system = dynamic_cast<EntitySystem*>(game->GetSystem("Entity"));
  EXPECT_NE(system, nullptr);
  return *system;
}

PhysicsSystem& PhysicsTest::Physics() {
  auto* system = dynamic_cast<PhysicsSystem*>(game->GetSystem("Physics"));
  EXPECT_NE(system, nullptr);
  return *system;
}

}  // namespace physicstest
