// Particle systems on the PhysX stand-in and the recording render system:
// how the PhysX particles are made and tuned, what the renderer is told and
// in which order, the emitter following its entity, and both scenes left
// clean on failure and destruction.
#include "SceneComponentFixture.h"
#include "graphics/components/ParticleSystem.h"
#include "physics/PhysicsScene.h"

namespace {

using namespace scenetest;
using RenderingTest::TestParticleSystem;
using namespace physx;

// Checks the two halves of a ParticleSystem component against each other: the PhysX particles that
// are simulated and the render particles that draw them. The constructor picks the systems and a
// level whose space has a physics scene, and the tests create entities there through Lua. Emitter
// finds a component by entity name, Renderer finds a render object by its order of creation, and
// ParticleActors counts what PhysX holds. With these the tests follow an emitter through creation,
// movement, failure and destruction, looking at both scenes.
class ParticleComponents : public SceneComponents {
 public:
  // Set in the constructor because the test framework runs it before SetUp, so the values are in
  // place by then.
  ParticleComponents() {
    systems_ = {"Time", "Entity", "Physics"};
    level_ = "assets:/Levels/PhysicsStage.json";
  }
  ::ParticleSystem* Emitter(const std::string& name) {
    Entity* entity = Named(name);
    // Null when the entity or the component is missing.
    return entity ? dynamic_cast<::ParticleSystem*>(entity->GetComponent("ParticleSystem")) : nullptr;
  }
  // The scene is used without a null check, so the space must have one, as this fixture's level
  // provides.
  PxScene* PhysX() { return FindPhysicsScene(space)->GetScene(); }
  PxU32 ParticleActors() {
    // Plain systems and fluids are different actor types in PhysX; asking for one would miss the
    // other.
    return PhysX()->getNbActors(PxActorTypeFlag::ePARTICLE_SYSTEM | PxActorTypeFlag::ePARTICLE_FLUID);
  }
  TestParticleSystem* Renderer(std::size_t i) { return renderSystem.ObjectsOf<TestParticleSystem>().at(i); }
};

TEST_F(ParticleComponents, DefaultsMakeAPointEmitterOfQuadsOnAPlainParticleSystem) {
  ASSERT_EQ(Lua("make_view('Fountain', ', \"Transform\": {\"Translation\": [1, 2, 3]}, \"ParticleSystem\": {}')"), "");
  ::ParticleSystem* emitter = Emitter("Fountain");
  ASSERT_NE(emitter, nullptr);
  PxParticleBase* particles = emitter->GetPhysicsParticles();
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(particles->getConcreteType(), PxConcreteType::ePARTICLE_SYSTEM);
  EXPECT_EQ(particles->getMaxParticles(), 256u);
  EXPECT_EQ(particles->getScene(), PhysX());
  EXPECT_FLOAT_EQ(particles->getContactOffset(), 0.4f);
  // PhysX wants the rest offset below the contact offset, and 0.36 under 0.4 keeps to that.
  EXPECT_FLOAT_EQ(particles->getRestOffset(), 0.36f);
  EXPECT_FLOAT_EQ(particles->getParticleMass(), 0.1f);
  EXPECT_FLOAT_EQ(particles->getDynamicFriction(), 0.05f);
  EXPECT_FLOAT_EQ(particles->getRestitution(), 0.5f);
  EXPECT_FLOAT_EQ(particles->getGridSize(), 0.64f);
  const PxParticleBaseFlags flags = particles->getParticleBaseFlags();
  EXPECT_TRUE(flags.isSet(PxParticleBaseFlag::eENABLED));
  EXPECT_TRUE(flags.isSet(PxParticleBaseFlag::eCOLLISION_WITH_DYNAMIC_ACTORS));
  EXPECT_FALSE(flags.isSet(PxParticleBaseFlag::eCOLLISION_TWOWAY));

  TestParticleSystem* render = Renderer(0);
  EXPECT_EQ(static_cast<Rendering::IParticleSystem*>(render), emitter->GetRenderParticles());
  // The log also holds calls to other objects, so it is narrowed to this one by its label.
  Strings methods;
  for (const auto& call : renderSystem.Log().Calls())
    if (call.target == render->Label()) methods.push_back(call.method);
  // The PhysX particles are handed over first and Reset comes last, once the settings are in
  // place.
  EXPECT_EQ(methods, (Strings{"SetPhysicsParticles", "SetParticleType", "SetEmitterType", "SetRadius",
                              "SetParticleSize", "SetSpeedRange", "SetLineNormal", "SetCenterOffset", "SetLifetime",
                              "SetSpawnDelay", "SetSpawnRate", "SetTint", "Reset"}));
  const auto& s = render->Current();
  EXPECT_EQ(s.particles, particles);
  EXPECT_EQ(s.particleType, 0u);
  EXPECT_EQ(s.emitterType, 0u);
  EXPECT_EQ(s.radius, 1.0f);
  EXPECT_EQ(s.particleSize, 1.0f);
  EXPECT_EQ(s.speed[0], 1.0f);
  EXPECT_EQ(s.speed[1], 1.0f);
  EXPECT_EQ(s.lineNormal.x, 1.0f);
  EXPECT_EQ(s.lineNormal.w, 1.0f);
  // The entity's translation (1, 2, 3) with no offset added.
  EXPECT_EQ(s.center.x, 1.0f);
  EXPECT_EQ(s.center.z, 3.0f);
  EXPECT_EQ(s.lifetime[0], 4.0f);
  EXPECT_EQ(s.lifetime[1], 6.0f);
  EXPECT_FLOAT_EQ(s.spawnDelay[1], 0.1f);
  EXPECT_EQ(s.spawnRate[0], 4);
  EXPECT_EQ(s.spawnRate[1], 6);
  EXPECT_EQ(s.tint.x, 0.0f);
  EXPECT_EQ(s.tint.y, 1.0f);
  EXPECT_EQ(s.tint.w, 1.0f);
  EXPECT_EQ(render->Resets(), 1u);
  EXPECT_EQ(Scene()->Count(SceneObjectKind::ParticleSystem), 1u);
  EXPECT_EQ(Lua("assert(views.Fountain:get_component('ParticleSystem') ~= nil)"), "");
}

TEST_F(ParticleComponents, FluidsTakeViscosityAndStiffnessPlainSystemsDoNot) {
  // Fluid chooses the PhysX class, while UseSphere and Type concern the renderer alone: particle
  // type 1 instead of 0, and emitter type 4 for "Line".
  ASSERT_EQ(Make("Pool", R"(, "ParticleSystem": {"Fluid": true, "Viscosity": 9, "Stiffness": 30, "MaxParticles": 64,
                                                 "UseSphere": true, "Type": "Line"})"),
            "");
  // Viscosity on a system that is not a fluid is accepted without an error and changes nothing
  // about its class.
  ASSERT_EQ(Make("Spray", R"(, "ParticleSystem": {"Viscosity": 9, "TwoWayCollision": true})"), "");
  PxParticleBase* pool = Emitter("Pool")->GetPhysicsParticles();
  ASSERT_EQ(pool->getConcreteType(), PxConcreteType::ePARTICLE_FLUID);
  // is<> gives null for another type; the ASSERT above has already settled that this is a fluid.
  auto* fluid = pool->is<PxParticleFluid>();
  EXPECT_EQ(fluid->getViscosity(), 9.0f);
  EXPECT_EQ(fluid->getStiffness(), 30.0f);
  EXPECT_TRUE(pool->getParticleReadDataFlags().isSet(PxParticleReadDataFlag::eDENSITY_BUFFER));
  EXPECT_EQ(pool->getMaxParticles(), 64u);
  EXPECT_EQ(Renderer(0)->Current().particleType, 1u);
  EXPECT_EQ(Renderer(0)->Current().emitterType, 4u);

  PxParticleBase* spray = Emitter("Spray")->GetPhysicsParticles();
  EXPECT_EQ(spray->getConcreteType(), PxConcreteType::ePARTICLE_SYSTEM);
  EXPECT_FALSE(spray->getParticleReadDataFlags().isSet(PxParticleReadDataFlag::eDENSITY_BUFFER));
  EXPECT_TRUE(spray->getParticleBaseFlags().isSet(PxParticleBaseFlag::eCOLLISION_TWOWAY));
  // One fluid and one plain system, both in the same PhysX scene.
  EXPECT_EQ(ParticleActors(), 2u);
}

TEST_F(ParticleComponents, TheEmitterFollowsItsEntityPlusTheUnturnedOffset) {
  // The entity is made at the origin and moved by the script afterwards, so the renderer still has
  // the old place until the next Logic step.
  ASSERT_EQ(Lua(R"(make_view('Fountain', ', "ParticleSystem": {"Center_Offset": [0, 2, 0]}')
                   views.Fountain.transform.translation = math.Vector(5, 0, 0, 1))"),
            "");
  TestParticleSystem* render = Renderer(0);
  EXPECT_EQ(render->Current().center.x, 0.0f) << "placed where the entity was made";
  Logic(0.25);
  EXPECT_EQ(render->Current().center.x, 5.0f);
  // The entity's y of 0 plus the offset of 2.
  EXPECT_EQ(render->Current().center.y, 2.0f);
  EXPECT_EQ(render->TotalTime(), 0.25f);
  // A quarter turn about z. If the offset turned along, it would point along x and leave the
  // centre's y at 0 instead of 2.
  Named("Fountain")->GetTransform()->Rotation = Quaternion(0, 0, 0.7071068f, 0.7071068f);
  Logic(0.5);
  EXPECT_FLOAT_EQ(render->Current().center.x, 5.0f) << "the offset is not turned";
  EXPECT_FLOAT_EQ(render->Current().center.y, 2.0f);
  // The frame times add up: 0.25 + 0.5.
  EXPECT_EQ(render->TotalTime(), 0.75f);
  EXPECT_NE(Lua("space:dispatch('logic_update', 1)").find("Invalid event parameter type"), std::string::npos);
  renderSystem.FailNext("Update", E_FAIL);
  // A failing update of the render particles ends the step with an exception.
  EXPECT_THROW(Logic(0.1), HRESULTException);
}

TEST_F(ParticleComponents, FailuresLeaveNeitherSceneHoldingParticles) {
  struct Case {
    const char* method;  // of the render system or its particles; "" for data alone
    const char* data;
    const char* message;
  };
  // The cases fail at later and later points: making the PhysX particles, making the render
  // object, setting it up, resetting it and adding it to the scene.
  const Case cases[] = {
      {"", R"({"MaxParticles": 0})", "Failed to create a particle system!"},
      {"CreateParticleSystem", "{}", "Unspecified error"},
      {"SetTint", "{}", "Unspecified error"},
      {"Reset", "{}", "Unspecified error"},
      {"AddParticleSystem", "{}", "Unspecified error"},
  };
  // The first two cases end before a render object exists and the last three make one each, which
  // gives the 3 counted after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The empty name fails no call; there the data alone, room for 0 particles, makes the creation
    // fail.
    if (*c.method) renderSystem.FailNext(c.method, E_FAIL);
    const std::string error = Lua(std::string("make_view('Broken', ', \"ParticleSystem\": ") + c.data + "')");
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Checked inside the loop, so that a leftover is reported with the case that caused it.
    EXPECT_EQ(ParticleActors(), 0u);
    EXPECT_EQ(Scene()->Count(SceneObjectKind::ParticleSystem), 0u);
  }
  // Every render particle system made is released again (checked at the end).
  EXPECT_EQ(renderSystem.ObjectsOf<TestParticleSystem>().size(), 3u);
}

// Uses the plain fixture, which runs without the physics system that ParticleComponents asks for.
TEST_F(SceneComponents, ParticleSystemsNeedThePhysicsSystem) {
  const std::string error = Make("Fountain", R"(, "ParticleSystem": {})");
  EXPECT_NE(error.find("There's no physics in this engine!"), std::string::npos) << error;
  EXPECT_TRUE(renderSystem.ObjectsOf<TestParticleSystem>().empty());
}

TEST_F(ParticleComponents, WithoutAPhysicsSceneThereAreNoParticles) {
  // The physics system is running, but this second space has no physics scene of its own, so the
  // failure differs from that of a missing system.
  ASSERT_EQ(Lua("other = entities:add_space('assets:/Spaces/Views.json')"), "");
  const std::string error = Lua(
      "other:create_child(serialization.parse_json('{\"Components\": {\"Transform\": {}, \"ParticleSystem\": {}}}'))");
  EXPECT_NE(error.find("There's no PhysicsScene in my space!"), std::string::npos) << error;
  EXPECT_TRUE(renderSystem.ObjectsOf<TestParticleSystem>().empty()) << "nothing made before the checks";
}

TEST_F(ParticleComponents, DestructionLeavesBothScenesWhateverTheRenderSceneSays) {
  ASSERT_EQ(Lua(R"(make_view('A', ', "ParticleSystem": {}')
                   make_view('B', ', "ParticleSystem": {}'))"),
            "");
  ASSERT_EQ(ParticleActors(), 2u);
  // One refusal is set for two removals, so one emitter is refused and the other leaves normally.
  renderSystem.FailNext("RemoveObject", E_INVALIDARG);
  // The refusal is not thrown but written to the error stream, which is captured to read it.
  testsupport::StreamCapture err(std::cerr);
  ASSERT_EQ(Lua("views.A:destroy() views.B:destroy()"), "");
  Event frame("new_frame");
  game_->Dispatch(frame);
  // Both PhysX systems are gone, including the one whose render object the scene kept.
  EXPECT_EQ(ParticleActors(), 0u);
  EXPECT_NE(err.Text().find("[WARNING] The scene refused to remove a particle system"), std::string::npos)
      << err.Text();
  EXPECT_EQ(Scene()->Count(SceneObjectKind::ParticleSystem), 1u) << "the refused one";
}

}  // namespace
