// The world as scripts see it: script components read from entity files,
// connections, the Entity, Space, Transform, EntitySystem, Findable and
// Reactive classes, and their error texts, all through real Lua.
#include <iostream>
#include <luabind/luabind.hpp>
#include "EngineTestSupport.h"
#include "WorldTestSupport.h"
#include "input/InputKey.h"
#include "input/KeyBindingRegistry.h"
#include "input/KeyboardManager.h"
#include "runtime/Event.h"
#include "runtime/Game.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/LuaComponent.h"
#include "runtime/world/LuaParameterUse.h"

using namespace worldtest;
using Strings = std::vector<std::string>;

namespace {

// Each test gets a fresh Lua state with a Game inside it. C++ and scripts work on the same
// objects: tests set things up in Lua chunks through Run, read results back as text, and reach
// into the engine through `game` and `entities`.
class LuaWorld : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    lua_ = std::make_unique<testsupport::EngineLua>();
    L = lua_->L;
    // Keeps whatever is written to cout during the set-up out of the test output, until SetUp
    // returns.
    testsupport::StreamCapture out(std::cout);
    // The systems must be added before C++ fetches them by name below. An empty text from Run
    // means the chunk went through.
    ASSERT_EQ(Run(R"(Game = { pg_impl = GameImpl() }
                     Game.pg_impl:add_system("Time", "QuorvelEngine.dll", "SysTimeInit")
                     Game.pg_impl:add_system("Entity", "QuorvelEngine.dll", "SysEntityInit")
                     Game.pg_impl:add_system("Keyboard", "WorldTestSystems.dll", "SysTestKeyboardInit")
                     require("world"))"),
              "");
    // Lua made the object and owns it; this is a borrowed pointer that is valid as long as the Lua
    // state is.
    game = luabind::object_cast<Game*>(luabind::globals(L)["Game"]["pg_impl"]);
    // The cast gives null if the system is missing or of another type, and the assertion below
    // stops the test before anything uses it.
    entities = dynamic_cast<EntitySystem*>(game->GetSystem("Entity"));
    ASSERT_NE(entities, nullptr);
    // Initialized by hand, so that tests can load levels and step frames without running the game
    // loop.
    entities->Initialize(game);
  }
  void TearDown() override {
    // Closes the Lua state first, and with it the game and all that scripts still hold, while what
    // WorldTest set up is still there for their destruction.
    lua_.reset();
    WorldTest::TearDown();
  }

  // Returns the error text, or an empty string when the chunk succeeded.
  std::string Run(const std::string& chunk) { return lua_->Run(chunk); }
  // Gives one text for each value the chunk returns, nil included, so several results can be
  // compared in one list. The chunk needs its own `return`; Text below takes a bare expression.
  std::vector<std::string> Texts(const std::string& chunk) { return LuaResultTexts(L, chunk); }
  std::string Text(const std::string& expression) { return LuaResultText(L, expression); }
  // The chunk must fail; its message must hold `part`.
  void ExpectFailure(const std::string& chunk, const std::string& part) {
    const std::string error = Run(chunk);
    // A chunk that succeeds fails here as well, because its empty error text cannot hold a
    // nonempty `part`.
    EXPECT_NE(error.find(part), std::string::npos) << chunk << "\n gave: " << error;
  }
  // Destructions and level changes that were queued take effect during this event, so a test must
  // call it before it looks for their results.
  void NewFrame() {
    Event frame("new_frame");
    game->Dispatch(frame);
  }
  // Spreads the global `log` table into separate results, one string for each entry, in the order
  // the scripts appended them.
  Strings Log() { return Texts("return unpack(log)"); }

  // These three are borrowed from lua_ and dangle once TearDown has reset it.
  lua_State* L = nullptr;
  Game* game = nullptr;
  EntitySystem* entities = nullptr;

 private:
  std::unique_ptr<testsupport::EngineLua> lua_;
};

TEST_F(LuaWorld, ScriptComponentReadsEveryKindOfPropertyFromItsFile) {
  // The level is in place when this returns, so the chunk can fetch its space at once. Loading
  // from a script while a level runs waits for the next frame instead.
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front")
                   mover = space:create_child("assets:/Entities/Mover.toml")
                   m = mover:get_component("Mover"))"),
            "");
  // Lua prints numbers with 14 significant digits. A count near 2^64, which is
  // 18446744073709551616, therefore reads 1.844674407371e+19, its last digit a dropped zero.
  EXPECT_EQ(Texts("return m.flag, m.count, m.big, m.speed, m.label, m.dir, m.aim, m.far"),
            (Strings{"false", "7", "1.844674407371e+19", "1.5", "hero", "< 1, 2, 3, 0 >", "< 5, 6, 7, 0 >",
                     "< 1, 2, 3, 4 >"}));
  // rawequal bypasses metamethods, so it proves that get_component returns the very same Lua
  // object each time, not just an equal one. The owner is compared with ==, which may use a
  // metamethod.
  EXPECT_EQ(Texts("return m.owner.name, m.owner == mover, rawequal(mover:get_component('Mover'), m), "
                  "m.transform.translation"),
            (Strings{"Mover", "true", "true", "< 1, 2, 3, 0 >"}));
  // "hero" is already known during injection: the properties are read from the file first, then
  // dependencies are injected, then the component is initialized.
  EXPECT_EQ(Log(), (Strings{"inject hero", "initialize hero Mover"}));

  // Keys: the data's binding, the declaration's binding, and a plain code.
  auto key = [&](const char* field) { return luabind::object_cast<InputKey>(luabind::globals(L)["m"][field]); };
  KeyboardManager* keyboard = dynamic_cast<KeyboardManager*>(game->GetSystem("Keyboard"));
  ASSERT_NE(keyboard, nullptr);
  const InputKey jump = key("jump");
  // Keys read from data must carry the game's own keyboard system, or they would have nothing to
  // ask for their state.
  EXPECT_EQ(jump.Keyboard(), keyboard);
  ASSERT_NE(jump.Binding(), nullptr);
  EXPECT_EQ(jump.Binding()->name, "Jump");
  EXPECT_EQ(jump.Binding()->code.load(), 32);
  const InputKey fire = key("fire");
  ASSERT_NE(fire.Binding(), nullptr);
  EXPECT_EQ(fire.Binding()->name, "Fire");
  EXPECT_EQ(fire.Binding()->code.load(), 70) << "the code the declaration made the binding with";
  const InputKey spare = key("spare");
  // A key given as a plain code has no binding and holds the code itself, but it still knows the
  // keyboard.
  EXPECT_EQ(spare.Binding(), nullptr);
  EXPECT_EQ(spare.Code(), 65);
  EXPECT_EQ(spare.Keyboard(), keyboard);

  // The same binding named again with another key keeps the first code.
  ASSERT_EQ(Run(R"(second = space:create_child("assets:/Entities/Mover2.json"):get_component("Mover"))"), "");
  const InputKey again = luabind::object_cast<InputKey>(luabind::globals(L)["second"]["jump"]);
  // Compares addresses: both components share one binding object, found by its name.
  EXPECT_EQ(again.Binding(), jump.Binding());
  EXPECT_EQ(again.Binding()->code.load(), 32);
  EXPECT_EQ(Texts("return second.label, second.count, second.dir"), (Strings{"second", "-3", "< 1, 2, 3, 4 >"}))
      << "absent members take the whole default";
}

TEST_F(LuaWorld, PropertyDeclarationsFromLua) {
  // A one-character string becomes its character code, so 'a' gives 97 and 'A' gives 65. A number
  // keeps its low 16 bits: 65601 - 65536 = 65.
  EXPECT_EQ(Texts("return Property.Key('a').default, Property.Key('A').default, Property.Key(65).default, "
                  "Property.Key('').default, Property.Key(65601).default"),
            (Strings{"97", "65", "65", "0", "65"}));
  // Int drops the fraction towards zero, so -2.7 gives -2. UInt keeps the low 32 bits: 4294967301
  // - 4294967296 = 5.
  EXPECT_EQ(Texts("return Property.Int(-2.7).default, Property.UInt(4294967301).default, "
                  "Property.Float(0.25).default, Property.String('x').default, Property.Bool(true).default, "
                  "Property.Vector(3, math.Vector(1, 2, 3, 4)).default"),
            (Strings{"-2", "5", "0.25", "x", "true", "< 1, 2, 3, 4 >"}));
  // The type tags are plain numbers. Only the Vector declaration among these carries `dims`;
  // asking a Bool for it gives nil.
  EXPECT_EQ(Texts("return Property.UInt(5).type == Property.UINT, Property.KEY, Property.BOOL, "
                  "Property.Vector(3, math.Vector(1, 2, 3, 4)).dims, Property.Bool(true).dims"),
            (Strings{"true", "7", "0", "3", "nil"}));
  // "Fire" exists already with code 70, so the 0 passed here is ignored and the id of the existing
  // binding comes back.
  const std::uint32_t id = KeyBindingRegistry::GetOrCreate("Fire", 0);
  // The declaration keeps its own default, 120 for 'x', even though the binding it names holds
  // another code. The next check shows that the binding was not changed by it.
  EXPECT_EQ(Text("Property.Key('x', 'Fire').default"), "120");
  EXPECT_EQ(KeyTable::Lookup(static_cast<std::uint16_t>(id))->code.load(), 70);
  // Wrong Lua types fail as the binding library's casts and overloads do.
  ExpectFailure("Property.Key({})", "unable to make cast");
  ExpectFailure("register_component(5)", "unable to make cast");
  ExpectFailure("register_component({ __name = {} })", "unable to make cast");
  ExpectFailure("Property.Vector(1, 2)", "No matching overload");
}

TEST_F(LuaWorld, DataThatTheClassDoesNotDeclareIsRefused) {
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front"))"), "");
  ExpectFailure(R"(space:create_child("assets:/Entities/PlainStray.toml"))",
                "Unknown key encountered while parsing (stray)");
  ExpectFailure(R"(space:create_child("assets:/Entities/BadKey.toml"))",
                "Unknown key encountered while parsing (Other)");
  // Accepts any error, as long as there is one; the text is not pinned down.
  EXPECT_NE(Run(R"(space:create_child("assets:/Entities/BadKeyType.toml"))"), "");
  {
    // The block ends the capture right after the one build that writes to cerr.
    testsupport::StreamCapture errors(std::cerr);
    ExpectFailure(R"(space:create_child("assets:/Entities/Demanding.toml"))", "Could not resolve dependency `Nope`");
    EXPECT_EQ(errors.Text(), "Failed to resolve a dependency of Nope\n");
  }
  // A build that throws must leave the current game as it was, or scripts run later would work
  // with the wrong one.
  EXPECT_EQ(Game::Current(), game);
  EXPECT_EQ(entities->GetSpace("Front")->GetChildren().size(), 0u) << "failed builds leave nothing behind";
  // The space must still take new children after four failed builds.
  EXPECT_EQ(Run(R"(plain = space:create_child("assets:/Entities/Plain.toml"))"), "");
  // The two Movers whose keys were refused were cleaned up as they went.
  EXPECT_EQ(Log(), (Strings{"cleanup nil nil", "cleanup nil nil", "plain PlainOne"}));
}

// Handlers that only read their event may share one event object; the rest
// are recognised from their bytecode, Lua's own compiler making it.
TEST(LuaParameterUse, TellsHandlersThatOnlyReadTheirEventFromTheRest) {
  struct Case {
    const char* body;
    bool reader;
  };
  // Reading means indexing the event with a key, testing it, or comparing it with == and ~=.
  // Storing, passing, returning, capturing or writing to it does not count, nor does using it as a
  // key or operand. Even a bare `local alias = e` is refused, since following the alias would be
  // needed to tell; answering false merely gives the handler an event of its own.
  const Case cases[] = {
      {"self.n = self.n + 1", true},
      {"self.t = self.t + e.dt * 2", true},
      {"local k = 'dt'; self.t = e[k]; self.u = e['dt']", true},
      {"if e and not e.paused and e ~= nil and e == self.last then self.n = 1 end", true},
      {"for i = 1, 3 do self.n = math.floor(e.dt) end", true},
      {"self.s = 'dt ' .. e.dt .. tostring(e.dt)", true},
      {"self.kept = e", false},
      {"kept = e", false},
      {"local alias = e", false},
      {"e.mark = 1", false},
      {"e[1] = true", false},
      {"seen[e] = true", false},
      {"self.hit = seen[e]", false},
      {"print(e)", false},
      {"self:handle(e)", false},
      {"return e", false},
      {"self.f = function() return e end", false},
      {"self.t = { e }", false},
      {"self.n = #e", false},
      {"self.n = e .. ''", false},
      {"self.n = e + 1", false},
      {"self.b = e < self.last", false},
      {"e:method()", false},
      {"for k, v in e do end", false},
  };
  testsupport::EngineLua lua;
  lua_State* L = lua.L;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Parameters are counted from zero: `self` is 0 and `e` is 1, the index passed to
    // OnlyReadsParameter below.
    const std::string chunk = std::string("return function(self, e) ") + c.body + " end";
    ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
    // Running the chunk replaces it on the stack with the function it returns, which is what index
    // -1 means in the check.
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(OnlyReadsParameter(L, -1, 1), c.reader);
    // Takes the function off again, so that the stack does not grow from case to case.
    lua_pop(L, 1);
  }
  struct Special {
    const char* chunk;
    int parameter;
    bool reader;
  };
  // With `...` the event can travel on without being a named parameter, so both such functions are
  // refused, even the one that just counts its arguments. Values that have no Lua bytecode, a C
  // function or a number, give false and raise no error.
  const Special special[] = {
      {"return function(self) self.n = 1 end", 1, true},  // the event never reaches it
      {"return function(self, ...) local e = ... end", 1, false},
      {"return function(self, ...) self.n = select('#', ...) end", 1, false},
      {"return rawequal", 1, false},  // a C function
      {"return 42", 1, false},
  };
  for (const Special& c : special) {
    SCOPED_TRACE(c.chunk);
    ASSERT_EQ(luaL_loadstring(L, c.chunk), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(OnlyReadsParameter(L, -1, c.parameter), c.reader);
    lua_pop(L, 1);
  }
}

// One event object serves every handler of a dispatch that only reads it; a
// handler that keeps or changes its event still has one of its own, so
// nothing any handler sees differs from each having its own object.
TEST_F(LuaWorld, HandlersThatKeepOrChangeTheirEventSeeWhatTheySawBefore) {
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  // The handlers run in the order they are connected, with readers placed between those that keep
  // or change the event. If the keeper shared its object, the reader after it would log the mark
  // "keeper" and not nil. The log is replaced after the Mover is created, so its own lines are not
  // in it.
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front")
                   mover = space:create_child("assets:/Entities/Mover.toml")
                   c = mover:get_component("Mover").component
                   log, seen = {}, {}
                   local function reader(self, e) log[#log + 1] = "reader " .. e.dt .. " " .. tostring(e.mark) end
                   c:make_connection(space, "tick", function(self, e) kept = e; e.mark = "keeper" end)
                   c:make_connection(space, "tick", reader)
                   c:make_connection(space, "tick", function(self, e)
                     log[#log + 1] = "checker " .. tostring(rawequal(e, kept)) .. " " .. tostring(e.mark)
                     seen[#seen + 1] = e
                     e.mark = "checker"
                   end)
                   c:make_connection(space, "tick", reader)
                   c:make_connection(space, "tick", function(self, e)
                     log[#log + 1] = "last " .. tostring(rawequal(e, seen[#seen])) .. " " .. tostring(e.mark)
                   end))"),
            "");
  Space* space = entities->GetSpace("Front");
  // The second dispatch would show marks left by the first if an event object were used again.
  for (double dt : {0.25, 0.5}) {
    UpdateEvent tick("tick", dt);
    space->Dispatch(tick);
    // to_string gives "0.250000" for 0.25. Passing it through Lua turns it into "0.25", the form
    // Lua uses for kept.dt.
    EXPECT_EQ(Text("kept.mark .. ' ' .. seen[#seen].mark .. ' ' .. kept.dt"),
              "keeper checker " + Text(std::to_string(dt)));
  }
  // Four lines for each dispatch, as the keeper logs nothing. Every mark reads nil, so no handler
  // sees what another one wrote.
  EXPECT_EQ(Log(), (Strings{"reader 0.25 nil", "checker false nil", "reader 0.25 nil", "last false nil",
                            "reader 0.5 nil", "checker false nil", "reader 0.5 nil", "last false nil"}));
  EXPECT_EQ(Text("rawequal(seen[1], seen[2])"), "false") << "each dispatch has objects of its own";
}

// Script handlers over a tree that holds still are called as before, also
// when one of them breaks connections in the middle of a dispatch.
TEST_F(LuaWorld, DispatchDownToManyScriptHandlersGoesOnWhenOneBreaksConnections) {
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  // Each of six Movers makes two connections: handler 2k listens on the space and handler 2k - 1
  // on the Mover's own entity. A handle belongs to the component that made it, so hs[2] is broken
  // through ms[1] and hs[6] through ms[3].
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front")
                   ms, hs = {}, {}
                   local function handler(i)
                     return function(self, v)
                       log[#log + 1] = i .. ":" .. v
                       if v == 3 and i == 2 then
                         ms[1].component:break_connection(hs[2])
                         ms[3].component:break_connection(hs[6])
                       end
                     end
                   end
                   for k = 1, 6 do
                     local mover = space:create_child("assets:/Entities/Mover.toml")
                     ms[k] = mover:get_component("Mover")
                     hs[2 * k] = ms[k].component:make_connection(space, "many", handler(2 * k))
                     hs[2 * k - 1] = ms[k].component:make_connection(mover, "many", handler(2 * k - 1))
                   end
                   log = {}
                   for v = 1, 4 do space:dispatch_down("many", v) end)"),
            "");
  Strings expected;
  for (int v = 1; v <= 4; ++v) {
    // Dispatching down calls the space's own handlers first, the even ones, and then those of its
    // children in the order they were created, the odd ones.
    for (int i : {2, 4, 6, 8, 10, 12, 1, 3, 5, 7, 9, 11}) {
      // Handler 2 breaks itself and handler 6 during value 3. It has logged 3 by then and falls
      // silent at 4, while 6 has not had its turn yet and misses 3 as well. That leaves 12 + 12 +
      // 11 + 10 = 45 lines.
      if ((v == 3 && i == 6) || (v == 4 && (i == 2 || i == 6))) continue;
      expected.push_back(std::to_string(i) + ":" + std::to_string(v));
    }
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(LuaWorld, ConnectionsLiveAsLongAsTheirComponent) {
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  // Handle 77 was not given out; breaking it does nothing and raises no error. The second dispatch
  // then shows that just h1 is gone.
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front")
                   mover = space:create_child("assets:/Entities/Mover.toml")
                   m = mover:get_component("Mover")
                   h1 = m.component:make_connection(space, "ping", function(self, v) log[#log + 1] = "one " .. v end)
                   h2 = m.component:make_connection(mover, "ping", function(self, v) log[#log + 1] = "two " .. v end)
                   space:dispatch_down("ping", 1)
                   m.component:break_connection(h1)
                   m.component:break_connection(77)
                   space:dispatch_down("ping", 2))"),
            "");
  // Handles count up from 0 within a component. The Mover already holds 0 from a connection of its
  // own, so the two made here are 1 and 2.
  EXPECT_EQ(Texts("return m.handle, h1, h2"), (Strings{"0", "1", "2"}));
  EXPECT_EQ(Log(), (Strings{"inject hero", "initialize hero Mover", "one 1", "two 1", "two 2"}));

  Entity* moverEntity = entities->GetSpace("Front")->FindChild("Mover");
  // Queues the entity; it is destroyed during the NewFrame that follows.
  entities->QueueDestroy(moverEntity);
  NewFrame();
  EXPECT_EQ(Run("space:dispatch_down('ping', 3)"), "");
  // The cleanup line is still the last one after a third ping, although the connection h2 was not
  // broken by hand.
  EXPECT_EQ(Log().back(), "cleanup hero 0") << "no handler ran after cleanup";

  // The script keeps `m` after its entity is gone. Using it must end in a Lua error, since the
  // native component behind it no longer exists.
  ExpectFailure(R"(m.component:make_connection(space, "ping", print))",
                "Tried to use a script component that has been destroyed");
  ASSERT_EQ(Run(R"(other = space:create_child("assets:/Entities/Mover.toml"):get_component("Mover"))"), "");
  // A nil connector passes the argument cast and is refused by a check of its own, which names the
  // event. A table as the event name, below, already fails in the cast.
  ExpectFailure(R"(other.component:make_connection(nil, "ping", print))",
                "Failed to connect event ping because the connector was null");
  ExpectFailure(R"(other.component:make_connection(space, {}, print))", "unable to make cast");
  // The script can still reach its injector after the build, but by then there is nothing to
  // resolve against, so it refuses.
  ExpectFailure("other.injector:inject('Transform')",
                "A DependencyInjector can only be used while inject_dependencies runs");
}

TEST_F(LuaWorld, RegisteringANameAgainReplacesTheClass) {
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  // The new class supplies just the methods used here: inject_dependencies, base_initialize and
  // cleanup. The class table is callable through __call, and calling it makes an instance whose
  // methods are found in `base`.
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front")
                   first = space:create_child("assets:/Entities/Plain.toml")
                   local base = { inject_dependencies = function() end, cleanup = function() log[#log + 1] = "new cleanup" end,
                                  base_initialize = function(self, owner) log[#log + 1] = "new plain " .. owner.name end }
                   base.__index = base
                   register_component(setmetatable({ __name = "Plain" }, { __call = function() return setmetatable({}, base) end }))
                   second = space:create_child("assets:/Entities/Plain.toml"))"),
            "");
  // The first line comes from the old class and the second from the new one: registering again
  // affects entities created afterwards.
  EXPECT_EQ(Log(), (Strings{"plain PlainOne", "new plain PlainOne"}));
  // Components of the replaced class are still destroyed by it.
  entities->QueueDestroy(entities->GetSpace("Front")->FindChild("PlainOne"));
  NewFrame();
  // Both entities are called PlainOne, and FindChild gives the one added first, which belongs to
  // the replaced class. One of the two stays.
  EXPECT_EQ(entities->GetSpace("Front")->GetChildren().size(), 1u);
}

TEST_F(LuaWorld, AGameRunsALevelThatCreatesAndDestroysScriptEntities) {
  game->SetStartLevel("assets:/Levels/World.toml");
  {
    testsupport::StreamCapture out(std::cout);
    game->Run();
  }
  // The scripts put their findings into the global `results`, which outlives the run because the
  // Lua state does. A destroyed entity remains valid and can be found for the rest of its frame;
  // in the next one it is no longer valid.
  EXPECT_EQ(Texts("return results.created_valid, results.ticks_frame2, results.valid_after_destroy, "
                  "results.found_after_destroy, results.valid_next_frame, results.ticks_second"),
            (Strings{"true", "0", "true", "true", "false", "0"}))
      << "in the same frame, the director's handler runs before those of entities made after it";
  // Searched for and not compared whole, as the error text may hold more than this message.
  EXPECT_NE(Text("results.stale_entity").find("Tried to use an entity that has been destroyed"), std::string::npos);
  EXPECT_NE(Text("results.stale_component").find("Tried to use a script component that has been destroyed"),
            std::string::npos);
  const Strings log = Log();
  const Strings expected = {"inject hero", "initialize hero Mover", "cleanup hero 1", "inject hero",
                            "initialize hero Mover"};
  // Five lines in a fixed order plus at least two from the shutdown. Checking the length first
  // keeps log.begin() + 5 within the list.
  ASSERT_GE(log.size(), expected.size() + 2);
  EXPECT_EQ(Strings(log.begin(), log.begin() + 5), expected);
  // The shutdown destroys the level.
  EXPECT_NE(std::find(log.begin(), log.end(), "director cleanup 4"), log.end());
  // Searched from the sixth line on, because the first hero's cleanup has the same text and stands
  // third. The order of the two shutdown lines is left open.
  EXPECT_NE(std::find(log.begin() + 5, log.end(), "cleanup hero 1"), log.end());
}

TEST_F(LuaWorld, SpacesReplacedFromInsideTheirOwnUpdate) {
  game->SetStartLevel("assets:/Levels/Swapping.toml");
  {
    testsupport::StreamCapture out(std::cout);
    game->Run();
  }
  // 'count other' holds a space, so it needs the bracket form.
  EXPECT_EQ(Texts("return results.swaps, results.fresh_other, results.own_space_after, results['count other'], "
                  "results.added"),
            (Strings{"2", "Other", "Swapping", "1", "Back"}));
  const Strings log = Log();
  // Exactly as many cleanups as swaps: the components of a replaced space are destroyed, and each
  // of them once.
  EXPECT_EQ(std::count(log.begin(), log.end(), "swapper cleanup"), 2);
  // After the run no scene may stay behind in the render system, neither from replaced spaces nor
  // from the last ones.
  EXPECT_TRUE(renderSystem.SceneList().empty());
}

TEST_F(LuaWorld, EntitySystemDefersLevelsAndDestructions) {
  // Without a level, asking for a space gives nil and no error.
  EXPECT_EQ(Text("Game.pg_impl:get_system('Entity'):get_space('Back')"), "nil");
  entities->LoadLevel("assets:/Levels/BackFront.toml");
  ASSERT_EQ(Run(R"(es = Game.pg_impl:get_system("Entity")
                   back = es:get_space("Back")
                   tree = back:find_child("Root")
                   leaf = tree:find_child("A"):find_child("Leaf")
                   -- the leaf goes with its ancestor; queued after it, it is gone by its turn
                   tree:destroy() leaf:destroy() tree:destroy()
                   back:destroy() Entity():destroy())"),
            "");
  // Five destroy() calls leave four entries. They wait here until the next frame, so nothing has
  // been destroyed yet.
  EXPECT_EQ(entities->PendingDestructions(), 4u);
  NewFrame();
  // The space survives its own destroy() call, while the tree is gone and took the leaf along. The
  // Lua objects of destroyed entities can still be asked for `valid`.
  EXPECT_EQ(Texts("return tree.valid, leaf.valid, back.valid, back:find_child('Root')"),
            (Strings{"false", "false", "true", "nil"}));

  // Two requests in a frame: only the second, at the next frame; a
  // destruction queued with them goes with the old level.
  const std::size_t scenes = renderSystem.Log().Count("CreateScene");
  ASSERT_EQ(Run(R"(es:load_level("assets:/Levels/Three.toml")
                   es:load_level("assets:/Levels/FrontOnly.toml")
                   es:get_space("Front"):create_child("assets:/Entities/Leaf.toml"):destroy())"),
            "");
  EXPECT_TRUE(entities->HasPendingLevel());
  EXPECT_NE(entities->GetSpace("Back"), nullptr) << "nothing changes before the next frame";
  NewFrame();
  // The count was taken before the requests. Exactly one new scene means that the first level
  // asked for, Three.toml, was not built at all.
  EXPECT_EQ(renderSystem.Log().Count("CreateScene"), scenes + 1);
  EXPECT_EQ(entities->GetSpace("Back"), nullptr);
  // This is a new space that has the same name as one of the old level, so pointers fetched before
  // the frame are stale.
  ASSERT_NE(entities->GetSpace("Front"), nullptr);
  EXPECT_EQ(entities->PendingDestructions(), 0u);

  // Names are unique within a level: Front is taken and refused, while Back went with the old
  // level and can be added again.
  ExpectFailure(R"(es:add_space("assets:/Spaces/Front.toml"))", "A space named 'Front' is already part of the level");
  EXPECT_EQ(Text(R"(es:add_space("assets:/Spaces/Back.toml").name)"), "Back");
}

TEST_F(LuaWorld, EntityAndSpaceClasses) {
  entities->LoadLevel("assets:/Levels/BackFront.toml");
  ASSERT_EQ(Run(R"(es = Game.pg_impl:get_system("Entity")
                   back = es:get_space("Back") front = es:get_space("Front")
                   tree = back:find_child("Root") a = tree:find_child("A") b = tree:find_child("B")
                   loose = Entity())"),
            "");
  EXPECT_EQ(Texts("return back.owner, tree.owner == back, tree.space == back, back.space == back, a.name, "
                  "loose.valid, loose.space, back == front, back:find_child('Root') == tree"),
            (Strings{"nil", "true", "true", "true", "A", "true", "nil", "false", "true"}));
  // Mirror images: both make the leaf a child of b.
  EXPECT_EQ(Run("leaf = a:find_child('Leaf') b:add_child(leaf) leaf:move_to(a) a:add_child(b:find_child('Leaf'))"), "");
  // Traced: b takes a's leaf and has two, move_to gives that one back, and then b's own leaf goes
  // to a. In the end a holds both leaves and b has none.
  EXPECT_EQ(Texts("return leaf.owner == a, #tostring(b:find_child('Leaf')) > 0, a:find_child('Leaf') ~= nil"),
            (Strings{"true", "true", "true"}));

  // `loose` has no parent, and neither does a space, so both get the same refusal: there is no
  // owner to take them from.
  ExpectFailure("b:add_child(loose)", "Tried to take ownership of a parentless entity");
  ExpectFailure("b:add_child(back)", "Tried to take ownership of a parentless entity");
  ExpectFailure("a:move_to(front)", "You can't move an entity to a new space");
  ExpectFailure("back:move_to(back)", "You can't move the space");
  // The mirror image of move_to(front) above, but with a message of its own. Both directions need
  // the check, since an entity must stay in its space.
  ExpectFailure("front:add_child(tree)", "Operation performed between two entities in different spaces");
  // `a` is a child of the tree, so taking the tree in would close a loop in the hierarchy. The
  // message speaks of "itself" for descendants too.
  ExpectFailure("a:add_child(tree)", "Tried to make Entity('Root') a child of itself");
  EXPECT_EQ(Texts("return tree.owner == back, a.owner == tree"), (Strings{"true", "true"})) << "refusals move nothing";

  ExpectFailure(R"(tree:create_child("assets:/Entities/BadChild.toml"))",
                "Expect<String>: A child must specify `Entity` as an asset string");
  ExpectFailure(R"(tree:create_child("assets:/Entities/Nope.toml"))",
                "Failed to load resource assets:/Entities/Nope.toml");
  // Still just A and B: a child whose build fails is not left attached to its parent.
  EXPECT_EQ(entities->GetSpace("Back")->FindChild("Root")->GetChildren().size(), 2u);

  // A space answers the members of Entity and EventHierarchy.
  EXPECT_EQ(
      Run("back:dispatch('nothing', 1) back:dispatch_down('nothing', 2) back:find_child('Root'):dispatch_up('x', 3)"),
      "");
  EXPECT_EQ(Texts("return back.paused, front.paused, back.hidden, back.render_scale, back.blurred"),
            (Strings{"false", "true", "false", "1", "false"}));
  // `paused` belongs to the space itself, while the other three are passed on to its scene, as the
  // checks below show. 0.5 has an exact float form, so comparing with EXPECT_EQ is sound.
  ASSERT_EQ(Run("back.paused = true back.hidden = true back.render_scale = 0.5 back.blurred = true"), "");
  Space* native = entities->GetSpace("Back");
  EXPECT_TRUE(native->IsPaused());
  EXPECT_TRUE(native->GetScene()->IsHidden());
  EXPECT_EQ(native->GetScene()->GetRenderScale(), 0.5f);
  EXPECT_TRUE(native->GetScene()->IsBlurred());

  // A constructor entity is owned by its Lua object.
  ASSERT_EQ(Run("loose = nil collectgarbage() collectgarbage()"), "");
}

TEST_F(LuaWorld, EditorSaveWritesTheComponentsIntoValues) {
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front")
                   leaf = space:create_child("assets:/Entities/Leaf.toml")
                   leaf.transform.translation = math.Vector(4, 5, 6, 0)
                   plain = space:create_child("assets:/Entities/NoEntity.toml")
                   into = serialization.new_object()
                   back = leaf:editor_save(into))"),
            "");
  // The returned object is a new Lua wrapper, so rawequal gives false, though it stands for the
  // same value as `into`; the next check reads the data through it. Scale was not set by the chunk
  // and is written all the same.
  EXPECT_EQ(Texts("local t = into.lua.Components.Transform.Translation return t[1], t[2], t[3], rawequal(back, into), "
                  "into.lua.Components.Transform.Scale"),
            (Strings{"4", "5", "6", "false", "1"}));
  EXPECT_EQ(Texts("local t = back.lua.Components.Transform.Translation return t[3]"), (Strings{"6"}))
      << "the same value comes back";
  // The entity's own saved data, from its file, is what "saved" edits.
  EXPECT_EQ(Texts("local s = leaf.saved.lua return s.Entity.Name, s.Components.Transform.Translation[2]"),
            (Strings{"Leaf", "5"}));
  // Without an argument editor_save makes the value itself. next(c) gives nil for an empty table,
  // so "Components" is there but holds nothing.
  EXPECT_EQ(Texts("local c = plain:editor_save().lua.Components return type(c), next(c)"), (Strings{"table", "nil"}));
  // Two different stages refuse: what `.lua` yields is not a serialized value and matches no
  // overload, while from_lua({1, 2}) has the right type but holds an array where an object is
  // needed.
  ExpectFailure("leaf:editor_save(serialization.parse_json('{\"a\": [1]}').lua.a)", "No matching overload");
  ExpectFailure("leaf:editor_save(serialization.from_lua({1, 2}))",
                "Tried to get serialized value as an Object when it is really ");
  // Entity data handed over as a value.
  EXPECT_EQ(Texts(R"(local e = space:create_child(serialization.parse_json('{"Entity": {"Name": "FromValue"}, )"
                  R"("Components": {"Transform": {"Scale": 2}}}'))
                     return e.name, e.transform.scale, e.owner == space, space:find_child("FromValue") == e)"),
            (Strings{"FromValue", "2", "true", "true"}));
  ExpectFailure("space:create_child(serialization.from_lua({1, 2}))", "Expect<Object>: Entity data must be an object");
  // The file's cached data is not touched by saving into an entity's copy.
  ASSERT_EQ(Run(R"(other = space:create_child("assets:/Entities/Leaf.toml"))"), "");
  EXPECT_EQ(Text("other.transform.translation"), "< 0, 0, 0, 0 >");
}

TEST_F(LuaWorld, TransformFromLua) {
  entities->LoadLevel("assets:/Levels/FrontOnly.toml");
  // The parent is updated before the child, because the child's world values are worked out from
  // the parent's matrix.
  ASSERT_EQ(Run(R"(space = Game.pg_impl:get_system("Entity"):get_space("Front")
                   parent = space:create_child("assets:/Entities/ScaledParent.toml")
                   child = parent:find_child("UnitChild")
                   t = child.transform
                   parent.transform:force_update() t:force_update())"),
            "");
  // The parent scales by 2 and stands at x = 10, as its matrix shows further down. The child's
  // local x of 1 becomes 10 + 2 * 1 = 12. A space has no transform and gives nil.
  EXPECT_EQ(
      Texts("return t.world_translation, t.owner.name, t.space.name, ComponentFactoryManager.exists('Transform'), "
            "ComponentFactoryManager.exists('Nope'), space.transform"),
      (Strings{"< 12, 0, 0, 1 >", "UnitChild", "Front", "true", "false", "nil"}));
  // A three-component position still counts the parent's translation.
  ASSERT_EQ(Run("t.world_translation = math.Vector3(14, 4, 0) t:force_update()"), "");
  // Setting a world position solves for the local one: (14 - 10) / 2 = 2 for x and 4 / 2 = 2 for
  // y.
  EXPECT_EQ(Texts("return t.translation, t.world_translation"), (Strings{"< 2, 2, 0, 1 >", "< 14, 4, 0, 1 >"}));

  // Reading a translation from Lua gives a copy, so setting copy.x to 99 leaves the transform
  // alone.
  ASSERT_EQ(Run("local copy = t.translation copy.x = 99 "
                "t:move_by(math.Vector(1, 0, 0, 4)) t:scale_by(3) t.size = math.Vector(2, 2, 2, 0) "
                "t:rotate_by(math.axis_z(), math.pi / 2) t:rotate_self_by(math.axis_x(), 0)"),
            "");
  // move_by adds all four components: < 2, 2, 0, 1 > plus < 1, 0, 0, 4 > is < 3, 2, 0, 5 >. No 99
  // appears in it.
  EXPECT_EQ(Texts("return t.translation, t.scale, t.size"), (Strings{"< 3, 2, 0, 5 >", "3", "< 2, 2, 2, 0 >"}));
  // A quaternion holds the sine of half the angle. A quarter turn about z gives sin(45 degrees),
  // which is sqrt(0.5). Turning the self rotation by 0 leaves it at the identity.
  const Strings rotated = Texts("local q = t.rotation return math.abs(q.z - math.sqrt(0.5)) < 1e-6, t.self_rotation");
  EXPECT_EQ(rotated, (Strings{"true", "Q< 0, 0, 0, 1 >"}));
  // The angles go through a quaternion and back, so they are compared with a tolerance and not for
  // equality.
  EXPECT_EQ(Texts("t.euler_angles = math.Vector(0.25, -0.5, 1, 0) local e = t.euler_angles "
                  "return math.abs(e.x - 0.25) < 1e-5, math.abs(e.y + 0.5) < 1e-5, math.abs(e.z - 1) < 1e-5"),
            (Strings{"true", "true", "true"}));
  // Half the angle again: 1 radian about y must give y = sin(0.5).
  ASSERT_EQ(Run("t.world_rotation = math.Quaternion.AxisAngle(math.axis_y(), 1)"), "");
  EXPECT_EQ(Texts("local q = t.world_rotation return math.abs(q.y - math.sin(0.5)) < 1e-5"), (Strings{"true"}));
  // The first 14 characters are the first row of the matrix: the scale 2 in its first place and
  // the x translation 10 in its last.
  EXPECT_EQ(Text("tostring(parent.transform.matrix):sub(1, 14)"), "< 2, 0, 0, 10 ");
  // Size is saved with three components, though the vector in memory has four; the rotation keeps
  // all four.
  EXPECT_EQ(Texts("local s = t:editor_save().lua return s.Scale, s.Flip, #s.Size, #s.Rotation"),
            (Strings{"3", "false", "3", "4"}));
}

TEST_F(LuaWorld, FindableAndReactive) {
  entities->LoadLevel("assets:/Levels/Find.toml");
  ASSERT_EQ(Run(R"(es = Game.pg_impl:get_system("Entity")
                   a = es:get_space("FindA") b = es:get_space("FindB"))"),
            "");
  // The space can be given as an object or by its name, and each space has names of its own, so
  // 'hero' leads to Hero1 in one and Hero2 in the other. Anonymous is listed under the long text.
  // An unknown space or name gives nil, not an error.
  EXPECT_EQ(Texts("return Findable.find(a, 'hero').name, Findable.find('FindA', 'hero').name, "
                  "Findable.find(b, 'hero').name, Findable.find('FindB', 'hero').name, "
                  "Findable.find(a, 'Findable entities must have a name').name, Findable.find('Nope', 'hero'), "
                  "Findable.find(a, 'nobody')"),
            (Strings{"Hero1", "Hero1", "Hero2", "Hero2", "Anonymous", "nil", "nil"}));

  // The second "hero" of FindA never held the name: destroying it leaves
  // the first findable; destroying the first removes the name.
  ASSERT_EQ(Run("a:find_child('Hero2'):destroy()"), "");
  // destroy() merely queues the entity, so without this frame the lookup below would still run
  // with both heroes present.
  NewFrame();
  EXPECT_EQ(Text("Findable.find(a, 'hero').name"), "Hero1");
  ASSERT_EQ(Run("a:find_child('Hero1'):destroy()"), "");
  NewFrame();
  // The other "hero" of this space was destroyed a frame earlier, so there is nobody left to
  // answer to the name.
  EXPECT_EQ(Text("Findable.find(a, 'hero')"), "nil");
  // Removing the name in one space must not touch the same name in another.
  EXPECT_EQ(Text("Findable.find(b, 'hero').name"), "Hero2");

  // `before` is read ahead of the write, so the first result is the initial state of the component
  // and the second shows that the write took hold.
  EXPECT_EQ(Texts("local r = a:find_child('Clickable'):get_component('Reactive') local before = r.active "
                  "r.active = true return before, r.active, r.owner.name"),
            (Strings{"false", "true", "Clickable"}));
  EXPECT_EQ(Text("a:find_child('Anonymous'):get_component('Findable').owner.name"), "Anonymous");
}

}  // namespace
