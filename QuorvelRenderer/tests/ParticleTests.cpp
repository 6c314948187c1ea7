// Particle systems on the PhysX stand-in: defaults, the spawn loop, ageing,
// the emitter shapes and the user's emit callback; then the particle pass:
// its geometry and states, instance records from PhysX's positions, fluid
// fading and the instance buffer's growth.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include "SceneTestSupport.h"
#include "particles/ParticleDraw.h"
#include "particles/ParticleGeometry.h"
#include "particles/ParticleSystem.h"
#include "physx/PxPhysicsAPI.h"
#include "xmath/XMath.h"

namespace renderertest {
namespace {

using namespace physx;
using SoftwareDevice::LogEntry;

// Counts PhysX messages instead of printing them, so cases that feed it unusable input keep the
// test output readable.
class QuietErrors final : public PxErrorCallback {
 public:
  void reportError(PxErrorCode::Enum, const char*, const char*, int) override { ++reports; }
  int reports = 0;
};

float Length(const PxVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Fixture that owns a PhysX foundation, its particle objects and the renderer's particle systems.
// NewSystem adds one entry to both particles and systems, so the same index names a PhysX object
// and the system that drives it. Tests advance a system with Update and then compare its records
// with what Live reads from PhysX.
class ParticleTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    ASSERT_NE(physics, nullptr);
  }
  // Runs even if SetUp stopped halfway, hence the null checks. The order goes from users to what
  // they use: particle systems, renderer scene and camera first, then the PhysX particles, their
  // scene and dispatcher, and the foundation last, since physics was created from it.
  void TearDown() override {
    systems.clear();
    scene = nullptr;
    camera = nullptr;
    for (PxParticleBase* p : particles) p->release();
    if (pxScene) pxScene->release();
    if (dispatcher) dispatcher->release();
    if (physics) physics->release();
    if (foundation) foundation->release();
    RendererTest::TearDown();
  }

  PxParticleBase* PhysX(PxU32 max, bool fluid = false) {
    PxParticleBase* p =
        fluid ? static_cast<PxParticleBase*>(physics->createParticleFluid(max)) : physics->createParticleSystem(max);
    // Live reads velocityBuffer, which PhysX provides only when this flag is set.
    p->setParticleReadDataFlag(PxParticleReadDataFlag::eVELOCITY_BUFFER, true);
    particles.push_back(p);
    return p;
  }
  // A particle system on a new PhysX object, reset.
  ParticleSystem* NewSystem(PxU32 max = 16, bool fluid = false) {
    ComPtr<Rendering::IParticleSystem> made;
    EXPECT_EQ(system->CreateParticleSystem(made.GetAddressOf()), S_OK);
    auto* own = dynamic_cast<ParticleSystem*>(made.Get());
    EXPECT_EQ(own->SetPhysicsParticles(PhysX(max, fluid)), S_OK);
    EXPECT_EQ(own->Reset(), S_OK);
    systems.push_back(own);
    return own;
  }
  struct Particle {
    PxU32 index;
    PxVec3 position, velocity;
  };
  // Copies the valid particles in ascending index order, so front() has the lowest index in use.
  // The copies remain usable after the lock on PhysX's buffers is given up.
  static std::vector<Particle> Live(PxParticleBase* p) {
    std::vector<Particle> out;
    PxParticleReadData* data = p->lockParticleReadData();
    // The valid range is only an upper bound for the indices in use. Removed particles leave holes
    // in it, so the flag of each slot has to be checked.
    for (PxU32 i = 0; i < data->validParticleRange; ++i) {
      if (data->flagsBuffer[i] & PxParticleFlag::eVALID)
        out.push_back({i, data->positionBuffer[i], data->velocityBuffer[i]});
    }
    data->unlock();
    return out;
  }
  PxParticleBase* Px(std::size_t i) const { return particles.at(i); }

  // A listed scene with one camera, for the drawing tests.
  void Draw() {
    ComPtr<Rendering::IScene> made;
    ASSERT_EQ(system->CreateScene(made.GetAddressOf()), S_OK);
    scene = static_cast<Scene*>(made.Get());
    ASSERT_EQ(system->AddScene(scene.Get(), 0.0f), S_OK);
    // Turned a quarter about Y and lifted, so that facing it shows.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // A rotation by 0.5 radian, about 29 degrees, with the translation (1, 2, 10) in the last row.
    // With an unrotated camera the billboard rows would equal the identity and the orientation
    // check would prove little.
    const Rendering::Float4x3 placement{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {1, 2, 10}}};
    camera = NewCamera(system, Viewport(0, 0, 100, 100), placement);
    ASSERT_EQ(scene->AddCamera(camera.Get(), &cameraHandle), S_OK);
  }
  // Renders one frame and returns only its particle draws: the log is cleared first and then
  // filtered by vertex shader. Rendering also records the camera in the scene's particle systems,
  // so some tests call this and ignore the result.
  std::vector<LogEntry> ParticleDraws(HRESULT expected = S_OK) {
    SoftwareDevice::ClearFrameLog();
    EXPECT_EQ(system->RenderFrame(), expected);
    std::vector<LogEntry> draws;
    for (auto& d : Draws())
      if (d.vs.shaderName == "ParticleVS") draws.push_back(std::move(d));
    return draws;
  }
  std::vector<ParticleInstance> InstancesOf(const ParticleSystem& p) {
    const auto buffer = p.Instances().Buffer();
    if (!buffer) return {};
    const auto bytes = ReadBack(system, buffer.Get());
    // Sized by the instance count, not by the buffer, which keeps its size when the count falls
    // and may then end in stale records.
    std::vector<ParticleInstance> out(p.InstanceCount());
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(ParticleInstance));
    return out;
  }

  RenderSystem* system = nullptr;
  // The foundation refers to this allocator and to errors until it is released, so both are
  // members and outlive TearDown.
  PxDefaultAllocator allocator;
  QuietErrors errors;
  PxFoundation* foundation = nullptr;
  PxPhysics* physics = nullptr;
  // The dispatcher and pxScene stay null except in the fluid test, the one that runs a simulation.
  PxDefaultCpuDispatcher* dispatcher = nullptr;
  PxScene* pxScene = nullptr;
  // Released by hand in TearDown, after the systems that use them are gone.
  std::vector<PxParticleBase*> particles;
  std::vector<ComPtr<ParticleSystem>> systems;
  ComPtr<Scene> scene;
  ComPtr<Rendering::ICamera> camera;
  SceneHandle cameraHandle = 0;
};

TEST_F(ParticleTest, DefaultsSpawnOneParticleASecondThatLivesASecond) {
  EXPECT_EQ(system->CreateParticleSystem(nullptr), E_POINTER);
  ComPtr<Rendering::IParticleSystem> made;
  ASSERT_EQ(system->CreateParticleSystem(made.GetAddressOf()), S_OK);
  auto* const fresh = dynamic_cast<ParticleSystem*>(made.Get());
  ASSERT_NE(fresh, nullptr);
  ComPtr<Rendering::IRenderObject> object;
  EXPECT_EQ(made.As(&object), S_OK);
  ComPtr<Rendering::IScene> notScene;
  EXPECT_EQ(made.As(&notScene), E_NOINTERFACE);
  ComPtr<Rendering::IRenderSystem> owner;
  ASSERT_EQ(made->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));

  // Before the first reset: ten slots on paper, no records, nothing spawns.
  EXPECT_EQ(fresh->Capacity(), 10u);
  EXPECT_EQ(fresh->Update(5.0f), S_OK);
  // There are no records yet, so the index has nothing to refer to and the call must do nothing.
  fresh->KillParticle(3);
  EXPECT_EQ(fresh->LiveCount(), 0u);
  EXPECT_TRUE(fresh->Records().empty());
  EXPECT_EQ(fresh->SetPhysicsParticles(nullptr), E_INVALIDARG);
  EXPECT_EQ(fresh->Reset(), E_NOT_VALID_STATE);
  EXPECT_EQ(fresh->Capacity(), 10u);

  ParticleSystem* const p = NewSystem(16);
  // Reset takes the capacity from the attached PhysX object: 16 replaces the 10 of a system that
  // was never reset.
  EXPECT_EQ(p->Capacity(), 16u);
  EXPECT_EQ(p->FreeCount(), 16u);
  ASSERT_EQ(p->Update(0.5f), S_OK);
  EXPECT_EQ(p->LiveCount(), 0u);
  // The timer reaches 1.1, past the default delay of 1, so one particle spawns. It is aged by the
  // whole 0.6 of this update, not by the 0.1 beyond the delay, and that 0.1 is not carried over:
  // the timer ends at 0.
  ASSERT_EQ(p->Update(0.6f), S_OK);
  ASSERT_EQ(p->LiveCount(), 1u);
  const auto live = Live(Px(0));
  ASSERT_EQ(live.size(), 1u);
  // Index 0 first, in the unit sphere, at speed 1, living a second.
  EXPECT_EQ(live[0].index, 0u);
  EXPECT_LT(Length(live[0].position), 1.0f);
  EXPECT_NEAR(Length(live[0].velocity), 1.0f, 1e-5f);
  EXPECT_EQ(p->Records()[0].lifetime, 1.0f);
  EXPECT_FLOAT_EQ(p->Records()[0].age, 0.6f);
  EXPECT_EQ(p->SpawnTimer(), 0.0f);

  // An age equal to the lifetime survives; past it the particle goes.
  ASSERT_EQ(p->Reset(), S_OK);
  // Reset removes the particles from PhysX too, not only the records on this side.
  EXPECT_TRUE(Live(Px(0)).empty());
  ASSERT_EQ(p->SetLifetime(2.0f, 2.0f), S_OK);
  // Spawned here and aged to 1.5; the next step gives exactly 2.0, which survives, and the one
  // after 2.25, which does not. These steps are exact in binary, so the equality is really met.
  // The timer reaches only 0.75 meanwhile, so no new particle blurs the counts.
  ASSERT_EQ(p->Update(1.5f), S_OK);
  ASSERT_EQ(p->Update(0.5f), S_OK);
  EXPECT_EQ(p->LiveCount(), 1u);
  ASSERT_EQ(p->Update(0.25f), S_OK);
  EXPECT_EQ(p->LiveCount(), 0u);
  EXPECT_TRUE(Live(Px(0)).empty());
  EXPECT_EQ(p->FreeCount(), 16u);
}

TEST_F(ParticleTest, BatchesFollowTheDelayTheRateAndTheFreeSlots) {
  ParticleSystem* const p = NewSystem(64);
  // The second value is the threshold here: nothing spawns at 2.0 and one particle does at 2.01,
  // so the timer has to exceed the delay, not just reach it.
  ASSERT_EQ(p->SetSpawnDelay(0.5f, 2.0f), S_OK);
  ASSERT_EQ(p->SetLifetime(100, 100), S_OK);
  ASSERT_EQ(p->Update(2.0f), S_OK);
  EXPECT_EQ(p->LiveCount(), 0u);  // not past the delay yet
  ASSERT_EQ(p->Update(0.01f), S_OK);
  EXPECT_EQ(p->LiveCount(), 1u);

  // Rates are truncated, and bounds the wrong way round still hold.
  for (const auto& [low, high] : {std::pair{2.9f, 5.9f}, std::pair{5.9f, 2.9f}}) {
    // Truncation turns 2.9 and 5.9 into 2 and 5, both included. With four equally likely sizes,
    // the chance that 80 trials miss one is below one in a billion.
    std::set<UINT32> sizes;
    ASSERT_EQ(p->SetSpawnRate(low, high), S_OK);
    ASSERT_EQ(p->SetSpawnDelay(1, 1), S_OK);
    for (int trial = 0; trial < 80; ++trial) {
      // Removes the previous batch, so LiveCount after the update is the size of this batch alone.
      // An update of 1.5 with a delay of 1 yields a single batch.
      ASSERT_EQ(p->Reset(), S_OK);
      ASSERT_EQ(p->Update(1.5f), S_OK);
      sizes.insert(p->LiveCount());
    }
    EXPECT_EQ(sizes, (std::set<UINT32>{2, 3, 4, 5})) << low << " " << high;
  }

  // Lifetimes between the two values, whichever is larger.
  ASSERT_EQ(p->Reset(), S_OK);
  ASSERT_EQ(p->SetSpawnRate(40, 40), S_OK);
  ASSERT_EQ(p->SetLifetime(2.0f, 1.0f), S_OK);
  ASSERT_EQ(p->SetSpawnDelay(0, 0.5f), S_OK);
  // Past the 0.5 delay but shorter than the smallest lifetime of 1, so the whole batch of 40 is
  // still there to be examined.
  ASSERT_EQ(p->Update(0.6f), S_OK);
  ASSERT_EQ(p->LiveCount(), 40u);
  for (const auto& record : p->Records()) {
    // Records has an entry for each slot, used or not; those of free slots say nothing about this
    // batch.
    if (!record.alive) continue;
    EXPECT_GE(record.lifetime, 1.0f);
    EXPECT_LE(record.lifetime, 2.0f);
  }

  // Four slots and a rate of ten: four now, the next batch once they are gone.
  ParticleSystem* const small = NewSystem(4);
  ASSERT_EQ(small->SetSpawnRate(10, 10), S_OK);
  ASSERT_EQ(small->SetLifetime(1.5f, 1.5f), S_OK);
  // All four spawn and are aged to 1.01, below their lifetime of 1.5.
  ASSERT_EQ(small->Update(1.01f), S_OK);
  EXPECT_EQ(small->LiveCount(), 4u);
  EXPECT_EQ(Live(Px(1)).size(), 4u);
  // Spawning comes before ageing: while the batch is due, the four slots are still taken, and only
  // then do the ages reach 2.02.
  ASSERT_EQ(small->Update(1.01f), S_OK);  // full: no batch; then all expire
  EXPECT_EQ(small->LiveCount(), 0u);
  // This 0.01 is far below the delay of 1. The batch comes anyway because the timer kept its value
  // while there was no free slot.
  ASSERT_EQ(small->Update(0.01f), S_OK);
  EXPECT_EQ(small->LiveCount(), 4u);
}

TEST_F(ParticleTest, KilledParticlesGoAtTheNextUpdateAndStoppedEmittersOnlyAge) {
  ParticleSystem* const p = NewSystem(16);
  ASSERT_EQ(p->SetSpawnRate(3, 3), S_OK);
  ASSERT_EQ(p->SetLifetime(10, 10), S_OK);
  ASSERT_EQ(p->Update(1.01f), S_OK);
  ASSERT_EQ(p->LiveCount(), 3u);
  p->KillParticle(1);
  p->KillParticle(16);  // beyond the slots: ignored
  p->KillParticle(0xFFFFFFFFu);
  // Killing only marks the record: an age of FLT_MAX exceeds the lifetime, so the ordinary expiry
  // removes the particle at the next update, even one of zero seconds. Until then it still counts
  // as live.
  EXPECT_EQ(p->Records()[1].age, FLT_MAX);
  ASSERT_EQ(p->Update(0.0f), S_OK);
  EXPECT_EQ(p->LiveCount(), 2u);
  const auto live = Live(Px(0));
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].index, 0u);
  EXPECT_EQ(live[1].index, 2u);
  // The freed slot is taken first.
  p->SetEmitting(0);
  // The two survivors go from 1.01 to 6.01 and then to 11.01, past their lifetime of 10. Ten
  // seconds without a new particle show that the emitter is really off.
  ASSERT_EQ(p->Update(5.0f), S_OK);
  EXPECT_EQ(p->LiveCount(), 2u);
  ASSERT_EQ(p->Update(5.0f), S_OK);
  EXPECT_EQ(p->LiveCount(), 0u);
  p->SetEmitting(1);
  ASSERT_EQ(p->Update(1.01f), S_OK);
  EXPECT_EQ(Live(Px(0)).front().index, 0u);
}

TEST_F(ParticleTest, EmitterShapesPlaceParticlesWithinTheirBounds) {
  const Rendering::Float3 centre{1, 2, 3};
  const PxVec3 c(1, 2, 3);
  // Normal (0, 0, 2) with length factor 1.5: the apex and line end at z = 3 + 3.
  const Rendering::Float4 normal{0, 0, 2, 1.5f};
  using Check = std::function<void(const Particle&)>;
  // Speed range 1 to 2, with a small tolerance because the length is computed from a scaled
  // direction. Type 9 does not use it, as its particles are at rest.
  const auto speedIn = [](const Particle& q) {
    EXPECT_GE(Length(q.velocity), 1.0f - 1e-4f);
    EXPECT_LE(Length(q.velocity), 2.0f + 1e-4f);
  };
  // Each check states the region an emitter type may use. The same settings are applied to all
  // types, so a type that reads a setting meant for another one tends to leave its region.
  struct Case {
    UINT32 type;
    Check check;
  } cases[] = {
      {0,
       [&](const Particle& q) {
         EXPECT_EQ(q.position, c);
         speedIn(q);
       }},
      {1,
       [&](const Particle& q) {
         // The box corners are used as given, without the centre offset: x runs from -1 to 0.5,
         // not from 0 to 1.5.
         EXPECT_TRUE(q.position.x >= -1 && q.position.x <= 0.5f && q.position.y >= 0 && q.position.y <= 4 &&
                     q.position.z >= -2 && q.position.z <= -1);
         speedIn(q);
       }},
      {2,
       [&](const Particle& q) {
         // The 0.5 set as the radius bounds the distance from the centre; the tolerance covers
         // rounding.
         EXPECT_LE(Length(q.position - c), 0.5f + 1e-5f);
         speedIn(q);
       }},
      {3,
       [&](const Particle& q) {
         // In the plane through the centre across the normal, within the square.
         EXPECT_NEAR(q.position.z, 3.0f, 1e-5f);
         EXPECT_LE(std::fabs(q.position.x - 1), 0.5f + 1e-5f);
         EXPECT_LE(std::fabs(q.position.y - 2), 0.5f + 1e-5f);
         speedIn(q);
       }},
      {4,
       [&](const Particle& q) {
         // Exact, because the normal has no x or y part. Only z varies, from the centre at 3 to
         // the far end at 6.
         EXPECT_EQ(q.position.x, 1.0f);
         EXPECT_EQ(q.position.y, 2.0f);
         EXPECT_GE(q.position.z, 3.0f);
         EXPECT_LE(q.position.z, 6.0f);
         speedIn(q);
       }},
      {5,
       [&](const Particle& q) {
         EXPECT_NEAR(Length(q.position - PxVec3(1, 2, 6)), 0.0f, 1e-5f);
         speedIn(q);
         // Away from the base: the apex lies 3 above it, the base within 0.5 across.
         EXPECT_GT(q.velocity.z / Length(q.velocity), 0.9f);
       }},
      {9,
       [&](const Particle& q) {
         // A type with no shape of its own still spawns, but position and velocity stay zero in
         // spite of the centre and speed set.
         EXPECT_EQ(q.position, PxVec3(0));
         EXPECT_EQ(q.velocity, PxVec3(0));
       }},
  };
  const Rendering::Float3 low{-1, 0, -2}, high{0.5f, 4, -1};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    ParticleSystem* const p = NewSystem(32);
    ASSERT_EQ(p->SetEmitterType(k.type), S_OK);
    ASSERT_EQ(p->SetCenterOffset(&centre), S_OK);
    ASSERT_EQ(p->SetRadius(0.5f), S_OK);
    ASSERT_EQ(p->SetBox(&low, &high), S_OK);
    ASSERT_EQ(p->SetLineNormal(&normal), S_OK);
    ASSERT_EQ(p->SetSpeedRange(1, 2), S_OK);
    ASSERT_EQ(p->SetSpawnRate(32, 32), S_OK);
    ASSERT_EQ(p->SetLifetime(10, 10), S_OK);
    // PhysX is not simulated here, so the positions read back are those the emitter chose.
    ASSERT_EQ(p->Update(1.01f), S_OK);
    // The newest PhysX object belongs to the system made in this round; those of earlier rounds
    // stay in the list until TearDown.
    const auto live = Live(particles.back());
    ASSERT_EQ(live.size(), 32u);
    for (const Particle& q : live) k.check(q);
  }
}

// Context for the callbacks. calls also serves as the x coordinate of the next particle, which
// ties a particle to the call that made it.
struct Emitted {
  int calls = 0;
  int cleanups = 0;
};
// Runs once per spawned particle and fills in only position and velocity. The lifetime is still 0
// here although the test sets 10, so it is assigned after the callback returns.
void EmitAt(void* context, ParticleRecord* record) {
  auto* e = static_cast<Emitted*>(context);
  EXPECT_EQ(record->lifetime, 0.0f);  // zero-filled
  record->position = {float(e->calls), 7, 0};
  record->velocity = {0, 0, 1};
  ++e->calls;
}
void CleanUp(void* context) { ++static_cast<Emitted*>(context)->cleanups; }

TEST_F(ParticleTest, UserDefinedParticlesComeFromTheCallbackWhichIsCleanedUpOnce) {
  // Declared outside the block so that the clean-up made by the dying particle system still has a
  // live context to write to.
  Emitted first, second;
  {
    ParticleSystem* const p = NewSystem(8);
    ASSERT_EQ(p->SetEmitterType(6), S_OK);
    ASSERT_EQ(p->SetSpawnRate(3, 3), S_OK);
    ASSERT_EQ(p->SetLifetime(10, 10), S_OK);
    // Without a callback, particles start at rest at the origin.
    ASSERT_EQ(p->Update(1.01f), S_OK);
    for (const auto& q : Live(Px(0))) EXPECT_EQ(q.position, PxVec3(0));
    ASSERT_EQ(p->Reset(), S_OK);

    ASSERT_EQ(p->SetEmitCallback(&first, &EmitAt, &CleanUp), S_OK);
    // Setting the context already in use must not clean it up, or the emitter would go on with a
    // context that has been given back.
    ASSERT_EQ(p->SetEmitCallback(&first, &EmitAt, &CleanUp), S_OK);  // the same context stays
    EXPECT_EQ(first.cleanups, 0);
    ASSERT_EQ(p->Update(1.01f), S_OK);
    EXPECT_EQ(first.calls, 3);
    const auto live = Live(Px(0));
    ASSERT_EQ(live.size(), 3u);
    for (const auto& q : live) {
      EXPECT_EQ(q.position.y, 7.0f);
      EXPECT_EQ(q.velocity, PxVec3(0, 0, 1));
    }
    // Slots are filled in the order of the calls: 0, 1, 2. Index 2 therefore carries the x of the
    // third call.
    EXPECT_EQ(live[2].position.x, 2.0f);

    ASSERT_EQ(p->SetEmitCallback(&second, &EmitAt, &CleanUp), S_OK);
    EXPECT_EQ(first.cleanups, 1);
    // Destroys the particle system, which cleans up the second context although its callback never
    // ran. p dangles from here on.
    systems.clear();  // the last reference
  }
  EXPECT_EQ(first.cleanups, 1);
  EXPECT_EQ(second.cleanups, 1);
  EXPECT_EQ(second.calls, 0);
}

TEST_F(ParticleTest, TheSpawnLoopEndsWhateverTheDelayTheRateOrPhysX) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With emitter type 0 the centre becomes the position, so this NaN reaches PhysX, which then
  // refuses the particles.
  const Rendering::Float3 nowhere{nan, 0, 0};
  // live is the most that one update may add, and 0 means that nothing may ever spawn. A NaN delay
  // makes comparisons false, so it is never exceeded. At 1e30 neighbouring floats lie far more
  // than 1 apart, so subtracting a delay of 1 leaves the timer unchanged and a loop waiting for it
  // to fall would not end.
  struct Case {
    const char* name;
    float delay, rateLow, rateHigh, seconds;
    bool refused;
    UINT32 live;
  } cases[] = {
      {"no delay", 0.0f, 2, 2, 1.0f, false, 2},
      {"a negative delay", -1.0f, 2, 2, 1.0f, false, 2},
      {"a delay not a number", nan, 2, 2, 1.0f, false, 0},
      {"batches of none", 1.0f, 0, 0, 1.0e6f, false, 0},
      {"none with a negative delay", -1.0f, 0, 0, 1.0f, false, 0},
      {"a timer the delay no longer lowers", 1.0f, 0, 0, 1.0e30f, false, 0},
      {"negative batches", 1.0f, -3, -1, 2.0f, false, 0},
      {"PhysX refuses", 1.0f, 2, 2, 2.0f, true, 0},
      {"PhysX refuses, no delay", -1.0f, 2, 2, 2.0f, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem* const p = NewSystem(16);
    ASSERT_EQ(p->SetSpawnDelay(0, c.delay), S_OK);
    ASSERT_EQ(p->SetSpawnRate(c.rateLow, c.rateHigh), S_OK);
    ASSERT_EQ(p->SetEmitterType(0), S_OK);
    ASSERT_EQ(p->SetLifetime(100, 100), S_OK);
    if (c.refused) {
      ASSERT_EQ(p->SetCenterOffset(&nowhere), S_OK);
    }
    // The second update starts with whatever timer and slots the first one left, so a bad state
    // carried over would show. The bound is 2 and then 4 for batches of two.
    for (int update = 0; update < 2; ++update) {
      ASSERT_EQ(p->Update(c.seconds), S_OK);
      // One batch at most per update.
      EXPECT_LE(p->LiveCount(), c.live * (update + 1));
    }
    EXPECT_EQ(p->LiveCount() == 0, c.live == 0);
    // Particles that PhysX refused have to give their slots back; otherwise the two counts would
    // no longer add up to 16.
    EXPECT_EQ(p->LiveCount() + p->FreeCount(), 16u);
    EXPECT_EQ(Live(particles.back()).size(), p->LiveCount());
  }
}

// ---- Drawing ----------------------------------------------------------------------------

TEST_F(ParticleTest, ThePassSharesItsGeometryPerDeviceAndBindsItsStates) {
  std::vector<PositionTextureVertex> vertices;
  std::vector<UINT32> indices;
  // An icosahedron divided once: 12 corners and one midpoint for each of 30 edges make 42
  // vertices, and 20 faces split in four make 80 triangles, or 240 indices. Sharing midpoints
  // between faces keeps the count at 42.
  ParticleGeometry::BuildSphere(&vertices, &indices);
  ASSERT_EQ(vertices.size(), 42u);
  ASSERT_EQ(indices.size(), 240u);
  for (const auto& v : vertices) {
    // The midpoints have to be pushed out to the unit sphere; left on their edges they would lie
    // inside it.
    EXPECT_NEAR(v.position.x * v.position.x + v.position.y * v.position.y + v.position.z * v.position.z, 1.0f, 1e-5f);
  }
  for (const UINT32 i : indices) EXPECT_LT(i, 42u);
  // The first triangle (0, 11, 5) becomes (0, mid(0, 11), mid(5, 0)) first.
  EXPECT_EQ(indices[0], 0u);
  EXPECT_EQ(indices[1], 12u);
  EXPECT_EQ(indices[2], 14u);

  Draw();
  const ParticleDraw& drawer = scene->Particles();
  const ParticleGeometry* const geometry = drawer.Geometry();
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->sphereIndexCount, 240u);
  D3D11_BUFFER_DESC quad{};
  geometry->quad->GetDesc(&quad);
  // Four vertices of 20 bytes, three floats of position and two of texture coordinates, drawn as a
  // strip.
  EXPECT_EQ(quad.ByteWidth, 80u);
  EXPECT_EQ(quad.Usage, D3D11_USAGE_IMMUTABLE);
  ComPtr<Rendering::IScene> other;
  ASSERT_EQ(system->CreateScene(other.GetAddressOf()), S_OK);
  // Both scenes use the same device and have to get the same object, not just equal contents.
  EXPECT_EQ(static_cast<Scene*>(other.Get())->Particles().Geometry(), geometry);
  // Another device gets a set of its own.
  ComPtr<ID3D11Device> device;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              device.GetAddressOf(), nullptr, nullptr),
            S_OK);
  std::shared_ptr<const ParticleGeometry> own;
  ASSERT_EQ(ParticleGeometry::For(device.Get(), &own), S_OK);
  EXPECT_NE(own.get(), geometry);
  ComPtr<ID3D11Device> made;
  // The buffer itself belongs to the second device; D3D11 resources cannot be used with a device
  // other than their own.
  own->quad->GetDevice(made.GetAddressOf());
  EXPECT_EQ(made.Get(), device.Get());

  D3D11_SAMPLER_DESC sampler{};
  drawer.Sampler()->GetDesc(&sampler);
  EXPECT_EQ(sampler.Filter, D3D11_FILTER_ANISOTROPIC);
  EXPECT_EQ(sampler.MaxAnisotropy, 8u);
  EXPECT_EQ(sampler.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(sampler.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
  D3D11_RASTERIZER_DESC rasterizer{};
  drawer.Rasterizer()->GetDesc(&rasterizer);
  EXPECT_EQ(rasterizer.CullMode, D3D11_CULL_BACK);
  EXPECT_FALSE(rasterizer.FrontCounterClockwise);
  EXPECT_EQ(rasterizer.DepthBias, 1);
  EXPECT_EQ(rasterizer.DepthBiasClamp, 1.0f);
  EXPECT_TRUE(rasterizer.DepthClipEnable);
  D3D11_BLEND_DESC blend{};
  drawer.BlendState()->GetDesc(&blend);
  EXPECT_FALSE(blend.AlphaToCoverageEnable);
  const auto& target = blend.RenderTarget[0];
  EXPECT_TRUE(target.BlendEnable);
  EXPECT_EQ(target.SrcBlend, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(target.DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
  // Alpha is weighted differently from colour: each side is multiplied by its own alpha. A source
  // of 0.8 over 0.5 gives 0.64 + 0.25 = 0.89.
  EXPECT_EQ(target.SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(target.DestBlendAlpha, D3D11_BLEND_DEST_ALPHA);
  EXPECT_EQ(target.BlendOpAlpha, D3D11_BLEND_OP_ADD);
  EXPECT_EQ(target.RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);

  // Particle systems of a scene count on their own: the first is sequence 2.
  SceneHandle handle = 0;
  ComPtr<Rendering::IParticleSystem> made2;
  ASSERT_EQ(system->CreateParticleSystem(made2.GetAddressOf()), S_OK);
  ASSERT_EQ(scene->AddParticleSystem(made2.Get(), &handle), S_OK);
  // The sequence number sits above the low 32 bits, which hold 0xB in both handles. Adding the
  // same object again gives a second entry with the next number instead of returning the first
  // handle.
  EXPECT_EQ(handle, 0x20000000Bu);
  ASSERT_EQ(scene->AddParticleSystem(made2.Get(), &handle), S_OK);
  EXPECT_EQ(handle, 0x30000000Bu);
  const SceneHandle second = handle;
  EXPECT_EQ(scene->AddParticleSystem(nullptr, &handle), E_INVALIDARG);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(scene->AddParticleSystem(made2.Get(), nullptr), E_POINTER);
  EXPECT_EQ(scene->RemoveObject(second), S_OK);
  // Removal goes by handle, so the first entry of the same object stays, and the two refused calls
  // added nothing.
  EXPECT_EQ(scene->Particles().Table().size(), 1u);
}

TEST_F(ParticleTest, InstancesFollowTheLastRefreshAndFaceTheCamera) {
  Draw();
  // No particle systems: the pass binds nothing.
  EXPECT_TRUE(ParticleDraws().empty());

  ParticleSystem* const p = NewSystem(16);
  ASSERT_EQ(p->SetSpawnRate(3, 3), S_OK);
  ASSERT_EQ(p->SetLifetime(100, 100), S_OK);
  const Rendering::Float4 tint{0.2f, 0.4f, 0.6f, 0.8f};
  ASSERT_EQ(p->SetTint(&tint), S_OK);
  SceneHandle handle = 0;
  ASSERT_EQ(scene->AddParticleSystem(p, &handle), S_OK);
  // Before any draw there is no camera: no instance data.
  ASSERT_EQ(p->Update(1.01f), S_OK);
  EXPECT_EQ(p->Instances().Buffer(), nullptr);
  // Live particles but no refresh yet: nothing drawn, the camera recorded.
  EXPECT_TRUE(ParticleDraws().empty());
  // The draw stores the camera even though it has no instances to show; the next Update needs it
  // to build them.
  EXPECT_EQ(p->LastCamera().Get(), static_cast<QCamera*>(camera.Get()));

  // Zero seconds neither spawn nor age anything, but they rebuild the instance records, now that a
  // camera is known.
  ASSERT_EQ(p->Update(0.0f), S_OK);
  ASSERT_EQ(p->InstanceCount(), 3u);
  // Three records of 64 bytes: three rows of four floats for the transform and four floats of
  // colour.
  EXPECT_EQ(p->Instances().ByteCapacity(), 192u);
  // Without a PhysX object a system that knows the camera refreshes nothing.
  ComPtr<Rendering::IParticleSystem> bare;
  ASSERT_EQ(system->CreateParticleSystem(bare.GetAddressOf()), S_OK);
  SceneHandle bareHandle = 0;
  ASSERT_EQ(scene->AddParticleSystem(bare.Get(), &bareHandle), S_OK);
  // Gives the unattached system its camera, so the missing PhysX object is the only thing left
  // that can hold back its refresh.
  ParticleDraws();
  auto* const unbound = static_cast<ParticleSystem*>(bare.Get());
  EXPECT_NE(unbound->LastCamera(), nullptr);
  EXPECT_EQ(unbound->Update(2.0f), S_OK);
  EXPECT_EQ(unbound->Instances().Buffer(), nullptr);
  ASSERT_EQ(scene->RemoveObject(bareHandle), S_OK);
  auto draws = ParticleDraws();
  ASSERT_EQ(draws.size(), 1u);
  const LogEntry& draw = draws[0];
  EXPECT_EQ(draw.draw, SoftwareDevice::DrawKind::DrawInstanced);
  EXPECT_EQ(draw.vertexCount, 4u);
  EXPECT_EQ(draw.instanceCount, 3u);
  EXPECT_EQ(draw.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  EXPECT_EQ(draw.ps.shaderName, "ParticlePS");
  EXPECT_EQ(draw.blendState, scene->Particles().BlendState());
  EXPECT_EQ(draw.sampleMask, 0x00FFFFFFu);
  EXPECT_EQ(draw.rasterizerState, scene->Particles().Rasterizer());
  EXPECT_TRUE(draw.ps.resources.empty());
  // Slot 0 carries the shared quad, slot 1 the records, which advance once per instance.
  ASSERT_EQ(draw.vertexBuffers.size(), 2u);
  EXPECT_EQ(draw.vertexBuffers[1].stride, 64u);
  EXPECT_EQ(draw.vertexBuffers[1].buffer, p->Instances().Buffer().Get());

  // Quads face the camera: the rows are the view's rotation rows, scaled.
  Rendering::Float4x3 view{};
  ASSERT_EQ(camera->GetView(&view), S_OK);
  const auto live = Live(Px(0));
  const auto instances = InstancesOf(*p);
  ASSERT_EQ(instances.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Instance i is compared with the i-th valid PhysX particle, so the records have to be written
    // in ascending slot order.
    const float at[3] = {live[i].position.x, live[i].position.y, live[i].position.z};
    for (int row = 0; row < 3; ++row) {
      const Rendering::Float4& t = instances[i].transform[row];
      // The record is laid out for column vectors, with the position in w. Undoing the view
      // rotation means transposing it, and the change of layout transposes it again, so the rows
      // end up equal to the view's own, times the size 0.02.
      EXPECT_NEAR(t.x, 0.02f * view.m[row][0], 1e-6f);
      EXPECT_NEAR(t.y, 0.02f * view.m[row][1], 1e-6f);
      EXPECT_NEAR(t.z, 0.02f * view.m[row][2], 1e-6f);
      EXPECT_FLOAT_EQ(t.w, at[row]);
    }
    // The alpha of the tint arrives unchanged: fading by density and age applies to fluids, and
    // this is a plain particle system.
    EXPECT_EQ(instances[i].color.w, 0.8f);
  }

  // Spheres keep the identity rotation and draw the indexed mesh.
  ASSERT_EQ(p->SetParticleType(1), S_OK);
  ASSERT_EQ(p->Update(0.0f), S_OK);
  EXPECT_EQ(InstancesOf(*p)[0].transform[1].y, 0.02f);
  EXPECT_EQ(InstancesOf(*p)[0].transform[1].x, 0.0f);
  draws = ParticleDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].draw, SoftwareDevice::DrawKind::DrawIndexedInstanced);
  // For an indexed draw the log's vertexCount holds the number of indices, here the whole sphere.
  EXPECT_EQ(draws[0].vertexCount, 240u);
  EXPECT_EQ(draws[0].topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

  // An unknown type fails the draw with its own text.
  ASSERT_EQ(p->SetParticleType(7), S_OK);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ParticleDraws(E_INVALIDARG).empty());
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Unknown ParticleType"), std::string::npos) << errors;
  ASSERT_EQ(p->SetParticleType(0), S_OK);

  // The recorded camera is held: gone from the scene and from the test, it
  // still orients the next refresh.
  ASSERT_EQ(scene->RemoveObject(cameraHandle), S_OK);
  camera = nullptr;
  // The particle system's own reference is the one that keeps the camera available here.
  ASSERT_EQ(p->Update(0.0f), S_OK);
  EXPECT_EQ(p->InstanceCount(), 3u);

  // Killed particles leave the records of the next refresh.
  p->KillParticle(0);
  p->KillParticle(1);
  p->KillParticle(2);
  ASSERT_EQ(p->Update(0.0f), S_OK);
  EXPECT_EQ(p->LiveCount(), 0u);
  EXPECT_EQ(p->InstanceCount(), 0u);
}

TEST_F(ParticleTest, TheInstanceBufferGrowsToExactlyTheCountAndNeverShrinks) {
  Draw();
  ParticleSystem* const p = NewSystem(128);
  SceneHandle handle = 0;
  ASSERT_EQ(scene->AddParticleSystem(p, &handle), S_OK);
  // Without a recorded camera the updates below would build no instance buffer at all.
  ParticleDraws();  // records the camera
  ASSERT_EQ(p->SetLifetime(100, 100), S_OK);
  // At 64 bytes a record, 100 need 6400 and 101 need 6464, so growth adds no reserve. A batch of 0
  // stands for the killing step: 101 less 51 leaves 50 records while the buffer stays at 6464.
  struct Step {
    int batch;
    UINT32 count, bytes;
  } steps[] = {{100, 100, 6400}, {1, 101, 6464}, {0, 50, 6464}};
  for (const Step& s : steps) {
    if (s.batch) {
      ASSERT_EQ(p->SetSpawnRate(float(s.batch), float(s.batch)), S_OK);
      ASSERT_EQ(p->Update(1.01f), S_OK);
    } else {
      // The 101 live particles fill slots 0 to 100, so all 51 indices hit a live one.
      for (UINT32 i = 0; i < 51; ++i) p->KillParticle(i);
      ASSERT_EQ(p->Update(0.0f), S_OK);
    }
    EXPECT_EQ(p->InstanceCount(), s.count);
    EXPECT_EQ(p->Instances().ByteCapacity(), s.bytes);
    D3D11_BUFFER_DESC desc{};
    p->Instances().Buffer()->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, s.bytes);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_VERTEX_BUFFER));
  }
  // A buffer that cannot grow is reported and leaves no records to draw.
  ASSERT_EQ(p->SetSpawnRate(60, 60), S_OK);
  // The 50 particles left and 60 new ones need 110 * 64 = 7040 bytes, more than the 6464 at hand,
  // so this update has to create a buffer and meets the failure.
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateBuffer, 1, E_OUTOFMEMORY);
  const int reports = Reports();
  EXPECT_EQ(p->Update(1.01f), E_OUTOFMEMORY);
  EXPECT_GT(Reports(), reports);
  EXPECT_EQ(p->InstanceCount(), 0u);
  // The old, smaller buffer is dropped as well, so the next draw cannot use it with a count that
  // does not belong to it.
  EXPECT_EQ(p->Instances().Buffer(), nullptr);
  EXPECT_TRUE(ParticleDraws().empty());
}

TEST_F(ParticleTest, FluidParticlesFadeWithDensityAndRemainingLife) {
  Draw();
  // Zero worker threads: the simulation tasks run on the calling thread, which keeps the density
  // results repeatable.
  dispatcher = PxDefaultCpuDispatcherCreate(0);
  PxSceneDesc desc(physics->getTolerancesScale());
  // No gravity, so the particles do not fall before their density is worked out.
  desc.gravity = PxVec3(0);
  desc.cpuDispatcher = dispatcher;
  desc.filterShader = PxDefaultSimulationFilterShader;
  pxScene = physics->createScene(desc);
  ASSERT_NE(pxScene, nullptr);

  ParticleSystem* const p = NewSystem(128, true);
  auto* const fluid = static_cast<PxParticleFluid*>(Px(0));
  const float spacing = 0.1f;
  fluid->setRestParticleDistance(spacing);
  // Makes PhysX expose the density per particle, which the fading reads besides the remaining
  // life.
  fluid->setParticleReadDataFlag(PxParticleReadDataFlag::eDENSITY_BUFFER, true);
  pxScene->addActor(*fluid);
  ASSERT_EQ(p->SetEmitterType(0), S_OK);
  // At rest, so the lattice set up below is not pulled apart by spawn velocities during the step.
  ASSERT_EQ(p->SetSpeedRange(0, 0), S_OK);
  ASSERT_EQ(p->SetSpawnRate(126, 126), S_OK);
  ASSERT_EQ(p->SetLifetime(5, 5), S_OK);
  SceneHandle handle = 0;
  ASSERT_EQ(scene->AddParticleSystem(p, &handle), S_OK);
  ParticleDraws();  // records the camera
  ASSERT_EQ(p->Update(1.01f), S_OK);
  ASSERT_EQ(p->LiveCount(), 126u);

  // A 5 x 5 x 5 lattice at the rest spacing (its centre, 62, at rest
  // density) and one particle far away (no neighbours).
  std::vector<PxU32> indices;
  std::vector<PxVec3> positions;
  // Index 62 gives 62 % 5 = 2, 62 / 5 % 5 = 2 and 62 / 25 = 2, the middle of the lattice, with
  // neighbours on all sides.
  for (PxU32 i = 0; i < 125; ++i) {
    indices.push_back(i);
    positions.emplace_back(float(i % 5) * spacing, float(i / 5 % 5) * spacing, float(i / 25) * spacing);
  }
  indices.push_back(125);
  positions.emplace_back(50, 50, 50);
  // Moves the particles already spawned at the emitter's centre; slots, ages and the live count
  // stay as they are.
  fluid->setPositions(126, PxStrideIterator<const PxU32>(indices.data()),
                      PxStrideIterator<const PxVec3>(positions.data()));
  // PhysX works out densities during a simulation step, so one short step is needed between moving
  // the particles and reading them.
  pxScene->simulate(1.0f / 60);
  ASSERT_TRUE(pxScene->fetchResults(true));
  // Ages are written directly, as waiting would move the particles. With a lifetime of 5, particle
  // 62 has 0.5 seconds left and particle 125 has 2.
  p->Record(62).age = 4.5f;
  p->Record(125).age = 3.0f;
  // Zero seconds, so the ages just set are the ones the fading sees.
  ASSERT_EQ(p->Update(0.0f), S_OK);
  const auto instances = InstancesOf(*p);
  // All 126 slots are in use, so record i belongs to slot i. The size is checked through the
  // squared length of a row because the quads are turned to the camera and no single component
  // equals the scale.
  ASSERT_EQ(instances.size(), 126u);
  // Scaled by 0.15 whatever the particle size.
  EXPECT_NEAR(instances[62].transform[0].x * instances[62].transform[0].x +
                  instances[62].transform[0].y * instances[62].transform[0].y +
                  instances[62].transform[0].z * instances[62].transform[0].z,
              0.15f * 0.15f, 1e-6f);
  // The centre is dense but nearly expired, the far particle has no neighbours but more time left;
  // together the two values cover both influences on alpha.
  EXPECT_NEAR(instances[62].color.w, 0.375f, 1e-4f);
  EXPECT_FLOAT_EQ(instances[125].color.w, 0.25f);
  // Takes the fluid out of the PhysX scene first, since TearDown releases the particles before the
  // scene.
  pxScene->removeActor(*fluid);
}

}  // namespace
}  // namespace renderertest
