// The physics system: its factories and Lua module, its PhysX objects, the
// visual-debugger request and its per-frame event.
#include <atomic>
#include <set>
#include <thread>
#include "PhysicsTestSupport.h"
#include "physics/PhysicsSystem.h"
#include "runtime/ComponentFactory.h"

using namespace physicstest;

namespace {
const Strings kComponents = {"PhysicsScene",    "RigidBody",   "GeometryCollider",
                             "CapsuleCollider", "BoxCollider", "SphereCollider"};

class PhysicsSystemTest : public PhysicsTest {};

TEST_F(PhysicsSystemTest, TheComponentTypesComeWithTheSystem) {
  // Physics is left out of this game, so the checks before add_system see the registry and the Lua
  // globals without it.
  MakeGame({"Time", "Entity"});
  for (const std::string& type : kComponents) {
    EXPECT_EQ(Lua("ComponentFactoryManager.exists('" + type + "')"), "false") << type;
  }
  EXPECT_EQ(Lua("physics"), "nil");
  RunLua("game:add_system('Physics', 'QuorvelEngine.dll', 'SysPhysicsInit')");
  for (const std::string& type : kComponents) {
    EXPECT_EQ(Lua("ComponentFactoryManager.exists('" + type + "')"), "true") << type;
    // Every class is a component class of the module.
    EXPECT_EQ(Lua("type(physics." + type + ")"), "userdata") << type;
  }
  // Compared as decimal text, 2415919094; this is above the signed 32-bit range, so a priority
  // that passed through an int would come out negative.
  EXPECT_EQ(Lua("game:get_system('Physics').priority"), std::to_string(0x8FFFFFF6u));
}

TEST_F(PhysicsSystemTest, MakesItsPhysXObjectsWhenInitialised) {
  RunLua("game = GameImpl()");
  // This test builds the game in Lua without MakeGame, so the fixture's pointer is set by hand
  // before Initialize needs it.
  game = luabind::object_cast<Game*>(luabind::globals(L)["game"]);
  {
    testsupport::StreamCapture out(std::cout);
    RunLua("game:add_system('Physics', 'QuorvelEngine.dll', 'SysPhysicsInit')");
  }
  PhysicsSystem& physics = Physics();
  // Adding the system is not enough to make the objects: both getters must give null until
  // Initialize has run.
  EXPECT_EQ(physics.GetPhysics(), nullptr);
  EXPECT_EQ(physics.GetCooking(), nullptr) << "nothing to cook with yet";
  physics.Initialize(game);
  ASSERT_NE(physics.GetPhysics(), nullptr);
  EXPECT_EQ(physics.GetPhysics()->getTolerancesScale().length, 1.0f);
  EXPECT_EQ(physics.GetPhysics()->getTolerancesScale().mass, 1000.0f);
  EXPECT_EQ(physics.GetPhysics()->getTolerancesScale().speed, 10.0f);
  // Particles need their module registered.
  physx::PxParticleSystem* particles = physics.GetPhysics()->createParticleSystem(4);
  EXPECT_NE(particles, nullptr);
  if (particles) particles->release();
}

TEST_F(PhysicsSystemTest, CookingIsMadeOnceForAllThreads) {
  MakeGame();
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  // Sized up front so that each thread writes its own slot, with no lock and no reallocation.
  std::vector<physx::PxCooking*> seen(8, nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop changes it while threads run; the spin on go
    // holds them back so that their GetCooking calls overlap.
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = Physics().GetCooking();
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  const std::set<physx::PxCooking*> distinct(seen.begin(), seen.end());
  ASSERT_EQ(distinct.size(), 1u);
  // Eight null results would also collapse to a set of one, so the size check alone does not prove
  // that an object was made.
  EXPECT_NE(*distinct.begin(), nullptr);
  EXPECT_EQ(Physics().GetCooking(), *distinct.begin());
}

TEST_F(PhysicsSystemTest, TheVisualDebuggerIsAskedForOnlyWithDebugFeatures) {
  {
    MakeGame();
    physx::PxVisualDebuggerConnectionManager* manager = Physics().GetPhysics()->getPvdConnectionManager();
    ASSERT_EQ(manager->getNbConnectionRequests(), 1u);
    physx::PxVisualDebuggerConnectionRequest request{};
    ASSERT_TRUE(manager->getConnectionRequest(0, request));
    EXPECT_STREQ(request.host, "127.0.0.1");
    EXPECT_EQ(request.port, 5425);
    EXPECT_EQ(request.timeoutInMilliseconds, 100u);
    EXPECT_EQ(request.flags, physx::PxVisualDebuggerExt::getAllConnectionFlags());
    EXPECT_FALSE(manager->isConnected());
  }
  // A new game with its own physics object.
  TearDown();
  // Called by hand within one test; this SetUp pairs with the TearDown that the test framework
  // runs at the end.
  SetUp();
  MakeGameFrom("assets:/Config/NoDebug.toml");
  EXPECT_EQ(Physics().GetPhysics()->getPvdConnectionManager()->getNbConnectionRequests(), 0u);
}

TEST_F(PhysicsSystemTest, SendsPhysicsCollideWithTheFrameTime) {
  MakeGame();
  std::vector<double> times;
  const ConnectionHolder held =
      Listen(Physics(), "physics_collide", [&](Event& e) { times.push_back(static_cast<UpdateEvent&>(e).dt); });
  Frame(20);
  Frame(5);
  ASSERT_EQ(times.size(), 2u);
  // Frames of 20 and 5 give 0.020 and 0.005: milliseconds in, seconds out, and each event carries
  // its own step, not the running total of 0.025.
  EXPECT_NEAR(times[0], 0.020, 1e-9);
  EXPECT_NEAR(times[1], 0.005, 1e-9);
}

}  // namespace
