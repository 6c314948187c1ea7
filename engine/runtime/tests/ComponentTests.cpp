// Components, their factories and the process-wide factory registry.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <luabind/object.hpp>
#include <string>
#include <thread>
#include <vector>
#include "foundation/Exception.h"
#include "foundation/Value.h"
#include "runtime/ComponentFactory.h"

namespace {

// Atomic because the threaded test registers factories and destroys widgets on several threads at
// once.
std::atomic<int> g_registrations{0};
std::atomic<int> g_destroyed{0};

// Records what the component base and the event system do to it, so that tests can check the
// calls, their arguments and their order.
class Widget : public Component {
 public:
  Widget() {}  // leaves `untouched` alone: the factory's zero fill shows
  ~Widget() override { ++g_destroyed; }
  static std::string TypeName() { return "Widget"; }
  static void RegisterProperties() { ++g_registrations; }

  void InjectDependencies(DependencyContext&) override {}
  void Initialize(Entity* owner, Space* space) override {
    seenOwner = owner;
    seenSpace = space;
    initializedDuringInitialize = IsInitialized();
  }
  luabind::object ToLua(lua_State*) override { return {}; }

  void OnPing() { ++pings; }
  void OnPong() { ++pongs; }

  // Has to stay without an initialiser: one here would supply the zero itself, and the zero-fill
  // test would no longer depend on the factory.
  int untouched;
  Entity* seenOwner = nullptr;
  Space* seenSpace = nullptr;
  // Starts as true, so finding false later proves that Initialize ran and saw the flag still
  // unset.
  bool initializedDuringInitialize = true;
  int pings = 0;
  int pongs = 0;
};

// Plain integers are enough, as CountingFactory is used only in tests that run on one thread.
int g_factoriesDestroyed = 0;
int g_componentsReturned = 0;

// A factory that counts its own destruction and the components it destroys.
class CountingFactory : public DefaultComponentFactory<Widget> {
 public:
  ~CountingFactory() override { ++g_factoriesDestroyed; }
  void Destroy(Component* component) override {
    ++g_componentsReturned;
    DefaultComponentFactory<Widget>::Destroy(component);
  }
};

class Components : public testing::Test {
 protected:
  void SetUp() override {
    // Comes before the counters are zeroed, since clearing can destroy factories left in the
    // registry and so raise the counts.
    ComponentFactoryManager::Clear();
    g_registrations = 0;
    g_destroyed = 0;
    g_factoriesDestroyed = 0;
    g_componentsReturned = 0;
  }
  void TearDown() override { ComponentFactoryManager::Clear(); }
};

TEST_F(Components, RegisteringRunsTheTypeRegistrationAndReplacesByName) {
  ComponentFactoryManager::Register(std::make_unique<CountingFactory>());
  EXPECT_EQ(g_registrations.load(), 1);
  auto first = ComponentFactoryManager::Get("Widget");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name(), "Widget");
  // A reference still held here would keep the first factory alive, and the check after
  // replaced.reset() would find no destruction.
  first.reset();

  auto replaced = ComponentFactoryManager::Register(std::make_unique<CountingFactory>());
  EXPECT_EQ(g_registrations.load(), 2);
  ASSERT_TRUE(replaced) << "the replaced factory is handed back";
  EXPECT_EQ(g_factoriesDestroyed, 0);
  replaced.reset();
  EXPECT_EQ(g_factoriesDestroyed, 1) << "and destroyed once the caller lets it go";
  EXPECT_EQ(ComponentFactoryManager::Count(), 1u);
}

TEST_F(Components, LookingUpAnUnknownNameLeavesNoEntry) {
  // Looked up before the count is taken, so a lookup that inserts an empty entry, as operator[] on
  // a std::map does, would make the count 1.
  EXPECT_EQ(ComponentFactoryManager::Get("Nothing"), nullptr);
  EXPECT_FALSE(ComponentFactoryManager::Exists("Nothing"));
  EXPECT_EQ(ComponentFactoryManager::Count(), 0u);
  ComponentFactoryManager::RegisterDefault<Widget>();
  EXPECT_TRUE(ComponentFactoryManager::Exists("Widget"));
}

TEST_F(Components, TheFactoryZeroFillsAndDestroysWhatItMade) {
  ComponentFactoryManager::RegisterDefault<Widget>();
  // Dirty freed blocks of the component's size, which the allocator hands out
  // again, so the zero fill is not just fresh memory.
  std::vector<void*> dirty(16);
  // All the blocks are allocated before the first is freed; freeing each one at once could dirty
  // the same block over and over. An uncleared int would then show the 0xAB pattern instead of 0.
  for (void*& block : dirty) std::memset(block = ::operator new(sizeof(Widget)), 0xAB, sizeof(Widget));
  for (void* block : dirty) ::operator delete(block);
  {
    ComponentHandle handle = ComponentFactoryManager::Get("Widget")->Create();
    auto* widget = dynamic_cast<Widget*>(handle.Get());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->untouched, 0);
    EXPECT_FALSE(widget->IsInitialized());
    // Made-up addresses suffice because Widget only stores the pointers and the test only compares
    // them. They must not be dereferenced.
    auto* owner = reinterpret_cast<Entity*>(0x10);
    auto* space = reinterpret_cast<Space*>(0x20);
    widget->Attach(owner, space);
    EXPECT_EQ(widget->seenOwner, owner);
    EXPECT_EQ(widget->seenSpace, space);
    EXPECT_EQ(widget->Owner(), owner);
    EXPECT_FALSE(widget->initializedDuringInitialize) << "the flag is set after Initialize";
    EXPECT_TRUE(widget->IsInitialized());
  }
  // The handle went out of scope with the block above, which must destroy the widget exactly once.
  EXPECT_EQ(g_destroyed.load(), 1);
}

TEST_F(Components, AComponentThatReadsNothingRefusesToDeserialize) {
  Widget widget;
  try {
    // Widget overrides no Deserialize method, so the call ends up in the base class, which is
    // expected to throw.
    widget.Deserialize(Serialization::Value());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "You must implement one of the Deserialize methods!");
  }
}

TEST_F(Components, AComponentOutlivesTheRegistryWithItsOwnFactory) {
  ComponentFactoryManager::Register(std::make_unique<CountingFactory>());
  ComponentHandle handle = ComponentFactoryManager::Get("Widget")->Create();
  ComponentFactoryManager::Clear();  // another game ended
  EXPECT_EQ(g_factoriesDestroyed, 0) << "the factory stays while it has components";
  // The handle is the last thing keeping the factory alive. Resetting it first returns the widget
  // through Destroy and then lets the factory go, so both counters move here.
  handle.Reset();
  EXPECT_EQ(g_componentsReturned, 1) << "the component went back to the factory that made it";
  EXPECT_EQ(g_factoriesDestroyed, 1);
}

TEST_F(Components, TheRegistryStaysUntilItsLastUserEnds) {
  // Two users are counted, so the first Release must leave the registered factory in place and
  // only the second may empty the registry.
  ComponentFactoryManager::Retain();  // one game
  ComponentFactoryManager::Retain();  // another
  ComponentFactoryManager::RegisterDefault<Widget>();
  ComponentFactoryManager::Release();
  EXPECT_TRUE(ComponentFactoryManager::Get("Widget")) << "the other game still creates widgets";
  ComponentFactoryManager::Release();
  EXPECT_FALSE(ComponentFactoryManager::Get("Widget"));
}

TEST_F(Components, TheRegistryIsSafeFromSeveralThreads) {
  std::atomic<bool> go{false};
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, because the loop changes it while the threads run. The threads spin
    // on go so that they start their work together.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 500; ++i) {
        // Threads 0 and 2 keep replacing the factory while threads 1 and 3 create widgets from
        // whichever one they find. Get may return null until the first registration, so the number
        // of widgets varies between runs.
        if (t % 2 == 0) {
          ComponentFactoryManager::RegisterDefault<Widget>();
        } else if (auto f = ComponentFactoryManager::Get("Widget")) {
          ComponentHandle h = f->Create();
          if (h) ++found;
        }
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_TRUE(ComponentFactoryManager::Exists("Widget"));
  // Compared with found rather than a fixed number, since that count varies. After the joins every
  // handle has gone out of scope, so each widget created must also have been destroyed.
  EXPECT_EQ(g_destroyed.load(), found.load());
}

TEST_F(Components, AComponentKeepsOneConnectionPerEventAndDropsThemWhenDestroyed) {
  EventHierarchy node;
  const EventId ping = EventId::FromName("ping");
  Event e(ping);
  int pings = 0, pongs = 0;
  {
    // The inner block ends the widget's life before the node's, so the later checks see what its
    // destruction leaves connected.
    Widget widget;
    EXPECT_TRUE(widget.ConnectEvent(node, "ping", &widget, &Widget::OnPing));
    EXPECT_FALSE(widget.ConnectEvent(node, "ping", &widget, &Widget::OnPong)) << "the first connection stays";
    EXPECT_EQ(node.HandlerCount(ping), 1u);
    node.Dispatch(e);
    // Copied out because the widget and its counters are gone after the block.
    pings = widget.pings;
    pongs = widget.pongs;
  }
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(pongs, 0);
  EXPECT_EQ(node.HandlerCount(ping), 0u) << "the destroyed component is disconnected";
  node.Dispatch(e);  // reaches nothing
}

}  // namespace
