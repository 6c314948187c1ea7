// The "fmod" module through real Lua: every member of the Studio classes,
// GUIDs, check_result, nil handles, path getters, and wrappers that
// outlive their objects.
#include <string>
#include <vector>
#include "SoundTestSupport.h"

namespace {
using soundtest::SoundGame;
using Texts = std::vector<std::string>;

// Gives each test an initialized game whose sound system has both banks loaded, plus the Lua
// globals the chunks share: sound, studio and pack. Chunks in one test run in the same Lua state,
// so a global set by one is visible to the next, while a local is gone when its chunk ends.
class FmodLua : public SoundGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    game_ = MakeGame();
    SoundOf(game_)->Initialize(game_);
    // Run returns the error text, empty on success. A failed ASSERT in SetUp keeps the test body
    // from running with these globals unset. pack records the argument count in n because the #
    // operator is unreliable once a result is nil, as the outputs of failed calls are.
    ASSERT_EQ(Run(R"(
      sound = game:get_system("Sound")
      studio = sound.studio_system
      function pack(...) return {n = select('#', ...), ...} end)"),
              "");
  }

  // Not owned here: the object lives as long as Lua holds it, so the pointer dangles once a test
  // drops the Lua globals and collects garbage.
  Game* game_ = nullptr;
};

// check_result takes a call's whole result list: on code 0 it strips the code and returns the
// rest, otherwise it raises. That lets a script wrap any module call directly and use the outputs
// at once.
TEST_F(FmodLua, CheckResultRaisesForEveryCodeButZero) {
  struct Case {
    const char* chunk;
    Texts results;
  };
  // The number of results matters as well as their values: a lone 0 yields no results at all,
  // while 0 followed by nil yields one nil. The bank count of 2 is the master bank plus the
  // strings bank loaded by Initialize.
  const Case passing[] = {
      {"return fmod.check_result(0, 'x')", {"x"}},
      {"return select('#', fmod.check_result(0))", {"0"}},
      {"return fmod.check_result(0, nil)", {"nil"}},
      {"return fmod.check_result(studio:get_bank_count())", {"2"}},
      {"return fmod.check_result(studio:get_event('event:/UI/Click')).is_valid", {"true"}},
  };
  for (const Case& c : passing) EXPECT_EQ(LuaResultTexts(L(), c.chunk), c.results) << c.chunk;

  struct Failure {
    const char* chunk;
    const char* text;
  };
  // Outputs after a failing code are ignored, so 74 raises with or without 'x'. A code outside
  // FMOD's table, such as 999, still raises, and 0.5 must not be truncated to 0, which would pass
  // as success.
  const Failure failing[] = {
      {"fmod.check_result(30)", "Fmod error: An invalid object handle was used."},
      {"fmod.check_result(studio:get_event('event:/None'))",
       "Fmod error: The requested event, bus or vca could not be found."},
      {"fmod.check_result(74, 'x')", "Fmod error: The requested event, bus or vca could not be found."},
      {"fmod.check_result(999)", "Fmod error: Unknown error."},
      {"fmod.check_result(0.5)", "Fmod error: Unknown error."},
  };
  for (const Failure& f : failing) {
    const std::string error = Run(f.chunk);
    // Searches for the text instead of comparing, since the Lua error may carry more around it. A
    // chunk that fails to raise returns an empty string, which also fails here.
    EXPECT_NE(error.find(std::string("class FmodException: ") + f.text), std::string::npos) << f.chunk << "\n" << error;
  }
}

// A default GUID is all zeros, and parsing accepts upper-case digits but prints lower-case ones.
TEST_F(FmodLua, GuidsParsePrintInLowerCaseAndCompareByValue) {
  EXPECT_EQ(LuaResultText(L(), "tostring(fmod.GUID())"), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(LuaResultTexts(L(),
                           "local r, g = fmod.GUID.parse('{C0DE50A1-0000-4000-8000-00000000003A}')\n"
                           "return r, tostring(g)"),
            (Texts{"0", "{c0de50a1-0000-4000-8000-00000000003a}"}));
  // The braces are required: the same digits without them give 31, FMOD's invalid parameter code,
  // and nil instead of a GUID.
  EXPECT_EQ(LuaResultTexts(L(), "return fmod.GUID.parse('C0DE50A1-0000-4000-8000-00000000003A')"),
            (Texts{"31", "nil"}));
  // Each lookup makes a new Lua object, so rawequal is false even for the same event; == has to
  // compare the GUID values. Scripts using GUIDs as table keys would therefore not find an equal
  // one.
  EXPECT_EQ(LuaResultTexts(L(), R"(
      local _, click = studio:get_event("event:/UI/Click")
      local _, a = click:get_id()
      local _, b = studio:lookup_id("event:/UI/Click")
      local _, c = fmod.GUID.parse("{c0de50a1-0000-4000-8000-000000000030}")
      local _, wind = studio:lookup_id("event:/Ambience/Wind")
      return a == b, b == c, a == wind, rawequal(a, b))"),
            (Texts{"true", "true", "false", "false"}));
}

TEST_F(FmodLua, MissingObjectsGiveTheirCodeAndNil) {
  const char* chunks[] = {
      "return studio:get_event('event:/None')",     "return studio:get_bus('bus:/None')",
      "return studio:get_vca('vca:/None')",         "return studio:get_bank('bank:/None')",
      "return studio:get_event_by_id(fmod.GUID())", "return studio:lookup_id('event:/None')",
      "return studio:get_sound_info('None')",
  };
  for (const char* chunk : chunks) EXPECT_EQ(LuaResultTexts(L(), chunk), (Texts{"74", "nil"})) << chunk;
  // Text outputs differ from handles: on failure the path is an empty string, not nil.
  EXPECT_EQ(LuaResultTexts(L(), "return studio:lookup_path(fmod.GUID())"), (Texts{"74", ""}));
  EXPECT_EQ(LuaResultTexts(L(),
                           "local _, e = studio:get_event('event:/UI/Click')\n"
                           "local _, i = e:create_instance()\nreturn i:get_parameter('None')"),
            (Texts{"74", "nil"}));
}

// Rows run in order on shared objects, so a getter expecting a default must precede its setter.
// For instance, set_parameter_value leaves Strength at 0.25, which parameter's get_value then
// expects; set_value with 5 is clamped to the maximum, so the later check reads 1. Rows without a
// check test only the code. Releasing instance comes last, and it stays valid for the final checks
// because it was started and is still stopping. Failures are gathered by name so one run reports
// them all, and the returned row count must change whenever a row is added or removed.
TEST_F(FmodLua, EveryMemberOfTheStudioClasses) {
  // Each row: object, member, arguments, expected code, and a check of the
  // outputs that follow the code.
  EXPECT_EQ(LuaResultTexts(L(), R"(
    local V = math.Vector
    local attributes = {position = V(1, 2, 3, 0), velocity = V(0, 0, 0, 0), forward = V(0, 0, 1, 0), up = V(0, 1, 0, 0)}
    local _, click = studio:get_event("event:/UI/Click")
    local _, wind = studio:get_event("event:/Ambience/Wind")
    local _, instance = wind:create_instance()
    local _, bus = studio:get_bus("bus:/SFX")
    local _, vca = studio:get_vca("vca:/Effects")
    local _, bank = studio:get_bank("bank:/Master Bank")
    local _, parameter = instance:get_parameter("Strength")
    local _, cue = instance:get_cue("Calm")
    local _, clickId = click:get_id()
    local _, busId = bus:get_id()
    local _, vcaId = vca:get_id()
    local _, bankId = bank:get_id()
    local function valid(v) return v ~= nil and v.is_valid end
    local function equals(x) return function(v) return v == x end end
    local function path(p) return function(v) return v ~= nil and select(2, v:get_path()) == p end end
    local calls = {
      {studio, "get_event", {"event:/UI/Click"}, 0, valid},
      {studio, "get_bus", {"bus:/SFX"}, 0, valid},
      {studio, "get_vca", {"vca:/Effects"}, 0, valid},
      {studio, "get_bank", {"bank:/Master Bank"}, 0, valid},
      {studio, "get_event_by_id", {clickId}, 0, path("event:/UI/Click")},
      {studio, "get_bus_by_id", {busId}, 0, path("bus:/SFX")},
      {studio, "get_vca_by_id", {vcaId}, 0, path("vca:/Effects")},
      {studio, "get_bank_by_id", {bankId}, 0, path("bank:/Master Bank")},
      {studio, "get_sound_info", {"click"}, 74, equals(nil)},
      {studio, "lookup_id", {"event:/UI/Click"}, 0, equals(clickId)},
      {studio, "lookup_path", {clickId}, 0, equals("event:/UI/Click")},
      {studio, "get_num_listeners", {}, 0, equals(1)},
      {studio, "set_num_listeners", {2}, 0},
      {studio, "get_listener_attributes", {0}, 0, function(v) return v.forward.z == 1 and v.up.y == 1 end},
      {studio, "set_listener_attributes", {1, attributes}, 0},
      {studio, "get_cpu_usage", {}, 0, function(v) return v.dsp_usage == 0 and v.studio_usage == 0 end},
      {studio, "get_buffer_usage", {}, 0,
       function(v) return v.studio_handle.capacity == 0 and v.studio_command_queue.stall_time == 0 end},
      {studio, "reset_buffer_usage", {}, 0},
      {studio, "get_bank_count", {}, 0, equals(2)},

      {wind, "get_id", {}, 0, function(v) return tostring(v) == "{c0de50a1-0000-4000-8000-000000000031}" end},
      {wind, "get_path", {}, 0, equals("event:/Ambience/Wind")},
      {wind, "get_parameter_count", {}, 0, equals(1)},
      {wind, "get_parameter", {0}, 0,
       function(v) return v.name == "Strength" and v.minimum == 0 and v.maximum == 1 and v.default_value == 0.5 end},
      {wind, "get_parameter", {"Strength"}, 0, function(v) return v.name == "Strength" end},
      {wind, "get_user_property_count", {}, 0, equals(1)},
      {wind, "get_user_property", {0}, 0, function(v) return v.name == "Kind" and v.value == "weather" end},
      {wind, "get_user_property", {"Kind"}, 0, function(v) return v.value == "weather" end},
      {click, "get_length", {}, 0, equals(200)},
      {wind, "get_minimum_distance", {}, 0, equals(1)},
      {wind, "get_maximum_distance", {}, 0, equals(40)},
      {click, "is_oneshot", {}, 0, equals(true)},
      {wind, "is_stream", {}, 0, equals(false)},
      {wind, "is_3d", {}, 0, equals(true)},
      {click, "create_instance", {}, 0, valid},
      {wind, "get_instance_count", {}, 0, equals(1)},
      {wind, "load_sample_data", {}, 0},
      {wind, "get_sample_loading_state", {}, 0, equals(2)},
      {wind, "unload_sample_data", {}, 0},
      {click, "release_all_instances", {}, 0},

      {instance, "get_description", {}, 0, path("event:/Ambience/Wind")},
      {instance, "get_volume", {}, 0, equals(1)},
      {instance, "set_volume", {0.5}, 0},
      {instance, "get_pitch", {}, 0, equals(1)},
      {instance, "set_pitch", {2}, 0},
      {instance, "get_3d_attributes", {}, 0, function(v) return v.forward.z == 1 and v.position.x == 0 end},
      {instance, "set_3d_attributes", {attributes}, 0},
      {instance, "get_property", {0}, 0, equals(-1)},
      {instance, "set_property", {4, 30}, 0},
      {instance, "get_paused", {}, 0, equals(false)},
      {instance, "set_paused", {false}, 0},
      {instance, "start", {}, 0},
      {instance, "stop", {0}, 0},
      {instance, "get_timeline_position", {}, 0, equals(0)},
      {instance, "set_timeline_position", {50}, 0},
      {instance, "get_playback_state", {}, 0, equals(4)},
      {instance, "get_channel_group", {}, 68, equals(nil)},
      {instance, "is_virtual", {}, 0, equals(false)},
      {instance, "get_parameter", {"Strength"}, 0, valid},
      {instance, "get_parameter", {0}, 0, valid},
      {instance, "get_parameter_count", {}, 0, equals(1)},
      {instance, "set_parameter_value", {"Strength", 2}, 0},
      {instance, "set_parameter_value", {0, 0.25}, 0},
      {instance, "get_cue", {"Calm"}, 0, valid},
      {instance, "get_cue", {0}, 0, valid},
      {instance, "get_cue_count", {}, 0, equals(1)},

      {parameter, "get_description", {}, 0, function(v) return v.name == "Strength" end},
      {parameter, "get_value", {}, 0, equals(0.25)},
      {parameter, "set_value", {5}, 0},
      {cue, "trigger", {}, 0},

      {bus, "get_id", {}, 0, equals(busId)},
      {bus, "get_path", {}, 0, equals("bus:/SFX")},
      {bus, "get_fader_level", {}, 0, equals(1)},
      {bus, "set_fader_level", {0.5}, 0},
      {bus, "get_paused", {}, 0, equals(false)},
      {bus, "set_paused", {false}, 0},
      {bus, "get_mute", {}, 0, equals(false)},
      {bus, "set_mute", {true}, 0},
      {bus, "stop_all_events", {1}, 0},
      {bus, "lock_channel_group", {}, 0},
      {bus, "unlock_channel_group", {}, 0},
      {bus, "get_channel_group", {}, 68, equals(nil)},

      {vca, "get_id", {}, 0, equals(vcaId)},
      {vca, "get_path", {}, 0, equals("vca:/Effects")},
      {vca, "get_fader_level", {}, 0, equals(1)},
      {vca, "set_fader_level", {0.75}, 0},

      {bank, "get_id", {}, 0, equals(bankId)},
      {bank, "get_path", {}, 0, equals("bank:/Master Bank")},
      {bank, "load_sample_data", {}, 0},
      {bank, "unload_sample_data", {}, 0},
      {bank, "get_loading_state", {}, 0, equals(3)},
      {bank, "get_sample_loading_state", {}, 0, equals(1)},
      {bank, "get_string_count", {}, 0, equals(0)},
      {bank, "get_event_count", {}, 0, equals(2)},
      {bank, "get_bus_count", {}, 0, equals(2)},
      {bank, "get_vca_count", {}, 0, equals(1)},

      {instance, "release", {}, 0},
    }
    local failures = {}
    for _, c in ipairs(calls) do
      local object, name, arguments, code, check = c[1], c[2], c[3], c[4], c[5]
      local results = pack(object[name](object, unpack(arguments)))
      if results[1] ~= code then
        failures[#failures + 1] = name .. " gave " .. tostring(results[1])
      elseif check and not check(unpack(results, 2, results.n)) then
        failures[#failures + 1] = name .. " gave the wrong output"
      end
    end
    -- What a call changed reads back.
    local checks = {
      {"volume", select(2, instance:get_volume()) == 0.5},
      {"clamped", select(2, parameter:get_value()) == 1},
      {"fader", select(2, vca:get_fader_level()) == 0.75},
      {"mute", select(2, bus:get_mute()) == true},
      {"listeners", select(2, studio:get_num_listeners()) == 2},
      {"listener", select(2, studio:get_listener_attributes(1)).position.z == 3},
      {"position", select(2, instance:get_timeline_position()) == 50},
      {"valid", studio.is_valid and click.is_valid and instance.is_valid and parameter.is_valid and cue.is_valid
                and bus.is_valid and vca.is_valid and bank.is_valid},
    }
    for _, c in ipairs(checks) do
      if not c[2] then failures[#failures + 1] = c[1] end
    end
    return #calls, table.concat(failures, "; "))"),
            (Texts{"96", ""}));
}

TEST_F(FmodLua, BadArgumentsGiveCodesNotErrors) {
  struct Case {
    const char* chunk;
    Texts results;
  };
  // NaN and 1e300, which does not fit a float, give 29, the invalid float code; wrong tables,
  // modes and indexes give 31. Lua cuts each call but the last to its first value, so five calls
  // yield five codes plus the final call's nil.
  const Case cases[] = {
      {"local _, e = studio:get_event('event:/Ambience/Wind')\nlocal _, i = e:create_instance()\n"
       "return i:set_volume(0/0), i:set_pitch(1e300), i:set_3d_attributes({}), i:stop(7), i:get_parameter(1e12)",
       {"29", "29", "31", "31", "31", "nil"}},
      {"return studio:set_num_listeners(0/0), studio:set_listener_attributes(0, 5), studio:get_listener_attributes(-1)",
       {"31", "31", "31", "nil"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LuaResultTexts(L(), c.chunk), c.results) << c.chunk;
}

// A path getter calls FMOD twice, once for the length and once for the text. Making either call
// fail separately shows that its code reaches the script and that the path is then empty.
TEST_F(FmodLua, PathGettersAskForTheLengthFirst) {
  struct Case {
    // Which FMOD call to override, counted from the moment FailCall arms it; 0 overrides none.
    unsigned int nth;
    FMOD_RESULT result;
    Texts expected;
  };
  const Case cases[] = {
      {0, FMOD_OK, {"0", "event:/UI/Click"}},
      // Told a length of 0, the path is empty.
      {1, FMOD_OK, {"0", ""}},
      {1, FMOD_ERR_MEMORY, {"38", ""}},
      {2, FMOD_ERR_INTERNAL, {"28", ""}},
  };
  for (const Case& c : cases) {
    // Labels a failing row by both fields: the second call with code 28 shows as 228.
    SCOPED_TRACE(c.nth * 100 + c.result);
    if (c.nth) FmodTest::FailCall(FmodTest::Call::EventDescriptionGetPath, c.nth, c.result);
    EXPECT_EQ(LuaResultTexts(L(), "local _, e = studio:get_event('event:/UI/Click')\nreturn e:get_path()"), c.expected);
  }
  // Forcing FMOD_OK on the length call leaves the length at 0, so the path comes back empty. The
  // override is spent after one use, and the same lookup below returns the real path.
  FmodTest::FailCall(FmodTest::Call::SystemLookupPath, 1, FMOD_OK);
  EXPECT_EQ(LuaResultTexts(L(), "return studio:lookup_path(select(2, studio:lookup_id('bus:/')))"), (Texts{"0", ""}));
  EXPECT_EQ(LuaResultTexts(L(), "return studio:lookup_path(select(2, studio:lookup_id('bus:/')))"),
            (Texts{"0", "bus:/"}));
}

// Follows the playback state from starting (3) through playing (0) to stopped (2). The state
// changes only when Update pumps FMOD, not when time passes. The chunk makes instance a global so
// later chunks can query it.
TEST_F(FmodLua, InstancesPlayThroughTheFramesOfTheGame) {
  ASSERT_EQ(Run(R"(
    local _, click = studio:get_event("event:/UI/Click")
    _, instance = click:create_instance()
    instance:start())"),
            "");
  SoundSystem* sound = SoundOf(game_);
  const std::string state = "select(2, instance:get_playback_state())";
  EXPECT_EQ(LuaResultText(L(), state), "3");
  Pass(10);
  sound->Update();
  EXPECT_EQ(LuaResultText(L(), state), "0");
  // The position counts from the update that began playback, so it reads 150, not 160: the 10
  // passed before that update is not included.
  Pass(150);
  sound->Update();
  EXPECT_EQ(LuaResultText(L(), "select(2, instance:get_timeline_position())"), "150");
  // This takes the timeline to 250, past the event's length of 200, so the one-shot stops by
  // itself.
  Pass(100);
  sound->Update();
  EXPECT_EQ(LuaResultText(L(), state), "2");
}

TEST_F(FmodLua, WrappersThatOutliveTheirObjectsGetInvalidHandle) {
  ASSERT_EQ(Run(R"(
    local _, click = studio:get_event("event:/UI/Click")
    _, released = click:create_instance()
    released:release()
    _, kept = click:create_instance()
    _, bus = studio:get_bus("bus:/")
    _, bank = studio:get_bank("bank:/Master Bank"))"),
            "");
  // An instance that was never started is destroyed as soon as it is released, unlike one still
  // fading out. The unreleased one is unaffected.
  EXPECT_EQ(LuaResultTexts(L(), "return released.is_valid, released:start(), kept.is_valid"),
            (Texts{"false", "30", "true"}));
  // The game ends; what scripts still hold answers without touching freed memory.
  EXPECT_EQ(Run("game = nil\nsound = nil\ncollectgarbage()"), "");
  // Even kept, which no script released, is gone: ending the game releases the studio system and
  // everything in it.
  EXPECT_EQ(FmodTest::LiveObjectCount(), 0u);
  EXPECT_EQ(LuaResultTexts(L(), "return studio.is_valid, kept.is_valid, bus.is_valid, bank.is_valid"),
            (Texts{"false", "false", "false", "false"}));
  // A failed count comes back as 0, whereas a path gives an empty string and a handle nil, so
  // scripts must look at the code to tell a failure from a real zero.
  EXPECT_EQ(LuaResultTexts(L(), "return studio:get_bank_count()"), (Texts{"30", "0"}));
  EXPECT_EQ(LuaResultTexts(L(), "return kept:start(), bus:set_paused(true), bank:get_path()"),
            (Texts{"30", "30", "30", ""}));
  EXPECT_EQ(LuaResultTexts(L(), "return studio:get_event('event:/UI/Click')"), (Texts{"30", "nil"}));
}

}  // namespace
