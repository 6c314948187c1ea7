// Entities from data files: names, children, dependency order, the build's
// errors, paths and the registry.
#include <algorithm>
#include <iostream>
#include <luabind/object.hpp>
#include "WorldTestSupport.h"
#include "foundation/Value.h"
#include "runtime/Game.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/EntityPath.h"
#include "runtime/world/EntityRegistry.h"

using namespace worldtest;

namespace {

// Names in the order Initialize ran, over every entity a test builds. It is global, so SetUp
// clears it; otherwise one test's names would show up in the next.
std::vector<std::string> g_attached;
// Goes up in the constructor of Recorder and down in its destructor, so a component that leaks or
// is deleted twice leaves it away from zero.
int g_live = 0;

// A component that resolves the type names its data lists under "Needs"
// and records when it is attached.
class Recorder : public Component {
 public:
  explicit Recorder(std::string name) : name_(std::move(name)) { ++g_live; }
  ~Recorder() override { --g_live; }
  // Data that is no object, or that has no "Needs", leaves the component without dependencies. A
  // "Needs" that is there must be an array of strings.
  void Deserialize(const Serialization::Value& value) override {
    Serialization::Object* object = nullptr;
    const Serialization::Value* needs = nullptr;
    if (!value.TryAsObject(&object) || !static_cast<const Serialization::Object*>(object)->TryGet("Needs", &needs)) {
      return;
    }
    for (const auto& need : needs->AsArray()) needs_.push_back(need.AsString().Get());
  }
  // The resolved pointers are dropped: asking for a type by name is what sets the order of
  // attachment, and the order is what the tests look at.
  void InjectDependencies(DependencyContext& context) override {
    for (const auto& need : needs_) {
      Component* found = nullptr;
      context.Resolve(need, found);
    }
  }
  // Reads neither pointer; the position of this entry in g_attached is the whole result.
  void Initialize(Entity*, Space*) override { g_attached.push_back(name_); }
  luabind::object ToLua(lua_State*) override { return {}; }

 private:
  std::string name_;
  std::vector<std::string> needs_;
};

// One factory per name, all making the same class, so entity files can list component types that
// differ in nothing but their name and their "Needs".
class RecorderFactory : public ComponentFactory {
 public:
  explicit RecorderFactory(std::string name) : name_(std::move(name)) {}
  // Hands over a raw pointer that the caller must own. The count in g_live shows whether it was
  // deleted again.
  void CreateRaw(Component** out) override { *out = new Recorder(name_); }
  void RegisterType() override {}
  std::string Name() override { return name_; }

 private:
  std::string name_;
};

class Entities : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // "Nope" and "Bogus" must stay out of this list: the tests of missing dependencies and
    // unregistered components count on those names being unknown.
    for (const char* name : {"Needy", "Middle", "Bottom", "Loner", "Top", "Counted"}) {
      ComponentFactoryManager::Register(std::make_unique<RecorderFactory>(name));
    }
    g_attached.clear();
  }
  void TearDown() override {
    // Entities held by a test's local variables are gone by now, as the test body has returned.
    // The check also covers components of builds that threw halfway.
    EXPECT_EQ(g_live, 0) << "every component was destroyed";
    WorldTest::TearDown();
  }
};

// A missing name fails the expectation but the test goes on, with the size of g_attached as the
// position. That is past every real index, so EXPECT_LT would still pass with the missing name on
// its right; the check in here is what catches it.
std::size_t Position(const std::string& name) {
  const auto found = std::find(g_attached.begin(), g_attached.end(), name);
  EXPECT_NE(found, g_attached.end()) << name << " was attached";
  return static_cast<std::size_t>(found - g_attached.begin());
}

TEST_F(Entities, NamesComeFromTheEntityTable) {
  EXPECT_EQ(Build("assets:/Entities/NoEntity.toml")->GetName(), "");
  // Copied into a string because the built entity is a temporary that dies at the end of the
  // statement.
  const std::string first = Build("assets:/Entities/Unnamed.json")->GetName();
  const std::string second = Build("assets:/Entities/Unnamed.json")->GetName();
  ASSERT_TRUE(first.starts_with("<Unnamed") && first.ends_with(">")) << first;
  // "<Unnamed" has 8 characters, so the number starts at index 8, and stoi stops at the ">". From
  // "<Unnamed12>" n is 12, and the entity built next must be "<Unnamed13>". Building another
  // unnamed entity between the two would break this.
  const int n = std::stoi(first.substr(8));
  EXPECT_EQ(second, "<Unnamed" + std::to_string(n + 1) + ">");
  EXPECT_EQ(Build("assets:/Entities/Leaf.toml")->GetName(), "Leaf");
}

TEST_F(Entities, ChildrenAreBuiltFromTheirFilesAndFoundByName) {
  auto root = Build("assets:/Entities/Tree.toml");
  ASSERT_EQ(root->GetChildren().size(), 2u);
  Entity* a = root->FindChild("A");
  Entity* b = root->FindChild("B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetParent(), root.get());
  EXPECT_EQ(root->FindChild("Leaf"), nullptr) << "grandchildren are not children";
  ASSERT_NE(a->FindChild("Leaf"), nullptr);
  EXPECT_EQ(a->FindChild("Leaf")->GetParent(), a);
  // The parent is also reachable through the EventHierarchy base, which events travel along; both
  // links must name the same entity.
  EXPECT_EQ(a->EventHierarchy::Parent(), root.get());
  EXPECT_NE(a->FindChild("Leaf")->GetTransform(), nullptr);
  EXPECT_EQ(root->GetSaved().AsObject().Contains("Children"), true) << "the saved value is the file's";
}

TEST_F(Entities, TheFirstChildOfANameIsFoundUntilItLeaves) {
  auto twins = Build("assets:/Entities/Twins.toml");
  ASSERT_EQ(twins->GetChildren().size(), 2u);
  Entity* first = nullptr;
  Entity* second = nullptr;
  for (const auto& [address, child] : twins->GetChildren()) {
    // The map is keyed by address, so its order does not tell which twin is older. The smaller id
    // does, and FindChild is expected to agree with it.
    if (!first || child->GetId() < first->GetId()) first = address;
  }
  for (const auto& [address, child] : twins->GetChildren()) {
    if (address != first) second = address;
  }
  EXPECT_EQ(twins->FindChild("Leaf"), first);
  // RemoveChild hands the child back with its ownership, so `first` stays valid for the checks
  // below while `removed` lives.
  std::unique_ptr<Entity> removed = twins->RemoveChild(first);
  EXPECT_EQ(removed.get(), first);
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(twins->FindChild("Leaf"), second) << "the name passes to the twin that stays";
  EXPECT_EQ(twins->RemoveChild(first), nullptr) << "no longer a child";
}

TEST_F(Entities, TheChildListHoldsTheMapsChildrenThroughEveryChange) {
  // All three lists are sorted by address, so membership is compared and not order. A child listed
  // twice still fails, since the lengths then differ. `want` is taken by value because it is
  // sorted here.
  const auto expectChildren = [](const Entity& parent, std::vector<Entity*> want, const char* step) {
    std::vector<Entity*> listed = parent.GetChildList();
    std::vector<Entity*> mapped;
    for (const auto& [address, child] : parent.GetChildren()) mapped.push_back(address);
    std::sort(listed.begin(), listed.end());
    std::sort(mapped.begin(), mapped.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want) << step;
    EXPECT_EQ(mapped, want) << step;
  };
  auto root = std::make_unique<Entity>();
  auto other = std::make_unique<Entity>();
  std::vector<Entity*> c;
  for (int i = 0; i < 6; ++i) {
    auto child = std::make_unique<Entity>();
    c.push_back(child.get());
    root->AddChild(std::move(child));
  }
  // Gives c[2] a subtree, so that destroying it further down takes more than one entity with it.
  for (int i = 0; i < 3; ++i) c[2]->AddChild(std::make_unique<Entity>());
  expectChildren(*root, c, "added");

  // The unique_ptr from RemoveChild goes straight into AddChild: the entity changes owner without
  // being destroyed, and c[1] keeps pointing at it.
  other->AddChild(root->RemoveChild(c[1]));
  expectChildren(*root, {c[0], c[2], c[3], c[4], c[5]}, "moved from the middle");
  expectChildren(*other, {c[1]}, "moved in");
  // reset() destroys the child at once, so c[5] and c[0] dangle from here on and must not be used
  // again.
  root->RemoveChild(c[5]).reset();
  root->RemoveChild(c[0]).reset();
  EXPECT_EQ(root->RemoveChild(c[1]), nullptr);
  expectChildren(*root, {c[2], c[3], c[4]}, "the last and the first destroyed");

  // c[1] comes back after c[3] and c[4], so its place among the children is no longer the one it
  // was first added at.
  root->AddChild(other->RemoveChild(c[1]));
  expectChildren(*other, {}, "moved out again");
  root->RemoveChild(c[2]).reset();
  expectChildren(*root, {c[1], c[3], c[4]}, "one with children of its own destroyed");
  for (Entity* child : {c[4], c[1], c[3]}) root->RemoveChild(child).reset();
  expectChildren(*root, {}, "all gone");
  auto last = std::make_unique<Entity>();
  Entity* raw = last.get();
  root->AddChild(std::move(last));
  expectChildren(*root, {raw}, "added after");
}

TEST_F(Entities, ComponentsAttachAfterWhatTheyResolve) {
  auto entity = Build("assets:/Entities/Ordered.toml");
  // Needy -> Middle -> Bottom; Top -> Needy and Transform; Loner alone.
  ASSERT_EQ(g_attached.size(), 5u);
  // Transform is no Recorder and so does not appear in g_attached; these checks order the five
  // recorded components alone.
  EXPECT_LT(Position("Bottom"), Position("Middle"));
  EXPECT_LT(Position("Middle"), Position("Needy"));
  EXPECT_LT(Position("Needy"), Position("Top"));
  // Never named by another: after every named one.
  for (const char* named : {"Bottom", "Middle", "Needy"}) {
    EXPECT_LT(Position(named), Position("Loner"));
    EXPECT_LT(Position(named), Position("Top"));
  }
  EXPECT_NE(entity->GetTransform(), nullptr);
  for (const auto& [type, component] : entity->GetComponents()) EXPECT_TRUE(component->IsInitialized()) << type;
}

TEST_F(Entities, MissingDependencyWritesItsLineAndThrows) {
  // Must be in place before the build, as the line is written to cerr on the way to the exception.
  testsupport::StreamCapture errors(std::cerr);
  try {
    Build("assets:/Entities/Missing.json");
    ADD_FAILURE() << "built";
  } catch (const DependencyException& e) {
    EXPECT_EQ(e.Message(), "Could not resolve dependency `Nope`");
  }
  EXPECT_EQ(errors.Text(), "Failed to resolve a dependency of Nope\n");
  // No Initialize ran before the failure: a component whose entity cannot be completed is not
  // attached.
  EXPECT_TRUE(g_attached.empty());
}

TEST_F(Entities, BadDataFailsTheWholeBuildWithItsMessage) {
  // For loops the message spells out the chain of files from the first one to the place where it
  // closes: LoopA, LoopB, LoopA again. A file that lists itself gives the shortest chain, its own
  // name twice.
  struct Case {
    const char* uri;
    const char* message;
  } const cases[] = {
      {"assets:/Entities/Unregistered.toml", "Bogus is not a registered component"},
      {"assets:/Entities/BadChild.toml", "Expect<String>: A child must specify `Entity` as an asset string"},
      {"assets:/Entities/SelfLoop.toml",
       "Entity data at assets:/Entities/SelfLoop.toml lists itself as a child: assets:/Entities/SelfLoop.toml -> "
       "assets:/Entities/SelfLoop.toml"},
      {"assets:/Entities/LoopA.json",
       "Entity data at assets:/Entities/LoopA.json lists itself as a child: assets:/Entities/LoopA.json -> "
       "assets:/Entities/LoopB.toml -> assets:/Entities/LoopA.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOf([&] { Build(c.uri); }), c.message) << c.uri;
  EXPECT_TRUE(MessageOf([] { Build("assets:/Entities/Nope.toml"); }).starts_with("Failed to load resource"));
}

TEST_F(Entities, DataThatIsNoObjectIsRefused) {
  // Declared before the game so that it is destroyed after it; the game works on this Lua state.
  testsupport::EngineLua lua;
  Game game(lua.L);  // Lua templates run in the current game's state
  EXPECT_EQ(MessageOf([] { LoadEntityData("assets://lua/numberdata"); }),
            "Expect<Object>: Entity data at assets://lua/numberdata did not resolve to an object");
}

TEST_F(Entities, EditorSaveAddsComponentsEvenWithoutAny) {
  auto entity = Build("assets:/Entities/NoEntity.toml");
  Serialization::Value value = Serialization::Value::NewObject();
  entity->EditorSave(value.AsObject());
  // Must come before GetOrAdd, which would add a missing "Components" itself and hide that
  // EditorSave had not written it.
  EXPECT_EQ(value.AsObject().Size(), 1u);
  EXPECT_EQ(value.AsObject().GetOrAdd("Components").GetType(), Serialization::Kind::Object);

  auto leaf = Build("assets:/Entities/Leaf.toml");
  leaf->GetTransform()->Translation = Vector(4, 5, 6, 0);
  Serialization::Value saved = Serialization::Value::NewObject();
  leaf->EditorSave(saved.AsObject());
  const Serialization::Value& translation =
      saved.AsObject().GetOrAdd("Components").AsObject().GetOrAdd("Transform").AsObject().GetOrAdd("Translation");
  EXPECT_EQ(translation.AsArray().At(2).AsNumber().AsDouble(), 6.0);
}

TEST_F(Entities, RegistryForgetsDestroyedEntities) {
  auto root = Build("assets:/Entities/Tree.toml");
  Entity* a = root->FindChild("A");
  const EntityHandle handle = EntityRegistry::MakeHandle(a);
  // Taken while the leaf is alive, since after the removal there is no valid pointer left to make
  // a handle from.
  const EntityHandle leaf = EntityRegistry::MakeHandle(a->FindChild("Leaf"));
  EXPECT_EQ(EntityRegistry::Lookup(handle), a);
  EXPECT_EQ(EntityRegistry::MakeHandle(a), handle);
  // A null entity gives a handle that tests false, not an error.
  EXPECT_FALSE(EntityRegistry::MakeHandle(nullptr));
  root->RemoveChild(a).reset();
  EXPECT_EQ(EntityRegistry::Lookup(handle), nullptr);
  EXPECT_FALSE(EntityRegistry::IsAlive(leaf)) << "its children went with it";
  EXPECT_TRUE(EntityRegistry::IsAlive(EntityRegistry::MakeHandle(root.get())));
}

TEST_F(Entities, PathsParseAndResolve) {
  struct Case {
    const char* text;
    // Each refused text has an empty segment: "a//b" in the middle, "/a" at the front, "a/" at the
    // end, and "" as a whole.
    bool parses;
  } const parsing[] = {{"a/b", true}, {"..", true},  {"~/x", true}, {"a//b", false},
                       {"", false},   {"/a", false}, {"a/", false}};
  for (const auto& c : parsing) {
    EntityPath path;
    EXPECT_EQ(EntityPath::Parse(c.text, &path), c.parses) << c.text;
  }

  auto root = Build("assets:/Entities/Tree.toml");
  Entity* a = root->FindChild("A");
  Entity* bLeaf = root->FindChild("B")->FindChild("Leaf");
  EntityPath sibling;
  ASSERT_TRUE(EntityPath::Parse("../B/Leaf", &sibling));
  // From A, ".." leads to the root, "B" down to its other child and "Leaf" to that child's leaf,
  // not to A's own.
  EXPECT_EQ(sibling.Resolve(a), bLeaf);
  EntityPath dot;
  ASSERT_TRUE(EntityPath::Parse("./Leaf/..", &dot));
  // "." stays at A, "Leaf" goes down and ".." comes back up, so the path ends where it started.
  EXPECT_EQ(dot.Resolve(a), a);

  EntityPath missing;
  ASSERT_TRUE(EntityPath::Parse("../Nope", &missing));
  EXPECT_EQ(MessageOf([&] { missing.Resolve(a); }), "Failed to resolve entity path: ../Nope");
  // The first attempt throws and later ones give null, so a caller that retries sees the message
  // once.
  EXPECT_EQ(missing.Resolve(a), nullptr) << "a failed resolution stays failed";
  EntityPath empty;
  EXPECT_EQ(MessageOf([&] { empty.Resolve(a); }), "Cannot resolve empty path");

  // Resolved once, the path follows the entity by handle.
  root->FindChild("B")->RemoveChild(bLeaf).reset();
  // The path still counts as resolved though its target is destroyed. Resolve then looks up the
  // stored handle, which gives null, and does not throw as an unresolvable path does.
  EXPECT_TRUE(sibling.IsResolved());
  EXPECT_EQ(sibling.Resolve(a), nullptr);
}

TEST_F(Entities, PathPropertiesReadThroughTheStructuredReader) {
  EntityPath path;
  // The reader writes through the address held in the target, so the result arrives in `path`.
  const PropertyTarget target{nullptr, &path};
  PropertyTypeReader<EntityPath>::Read(Json(R"({"Target": "../B"})"), "Target", &target, nullptr);
  EXPECT_EQ(path.Segments(), (std::vector<std::string>{"..", "B"}));
  EntityPath absent;
  const PropertyTarget absentTarget{nullptr, &absent};
  // An absent member leaves the path as it was and raises no error, unlike the malformed one
  // below.
  PropertyTypeReader<EntityPath>::Read(Json("{}"), "Target", &absentTarget, nullptr);
  EXPECT_TRUE(absent.Segments().empty());
  EXPECT_EQ(MessageOf([&] {
              PropertyTypeReader<EntityPath>::Read(Json(R"({"Target": "a//b"})"), "Target", &target, nullptr);
            }),
            "Error durring parsing: Complex value is required");
}

}  // namespace
