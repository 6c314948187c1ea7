/*
 * Owns a PhysX scene with its CPU dispatcher and controller manager, and lets events drive it.
 * Initialize builds the three and connects the handlers; Step announces the frame to the space and
 * starts the simulation, and Finish, called by FetchResults or by a later Step, collects it. The
 * flag simulating_ links the two halves, so that each simulate is matched by one fetch. Debug
 * lines are a side path: linesHandle_ is nonzero while they are in the render scene, and Finish
 * refreshes them. The free functions at the end serve other components and the collision filter.
 */
#include "physics/PhysicsScene.h"
#include <cmath>
#include <iostream>
#include <thread>
#include <luabind/object.hpp>
#include "Rendering/IRenderSystem.h"
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/RenderSystemSource.h"
#include "input/ReactiveProbeEvent.h"
#include "physics/PhysicsProperties.h"
#include "physics/PhysicsSystem.h"
#include "runtime/Event.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

using namespace physx;

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

// What debug drawing turns on: overall scale, actor axes, collision shapes
// and edges, particle-system bounds and velocities.
constexpr PxVisualizationParameter::Enum kDebugParameters[] = {
    PxVisualizationParameter::eSCALE,
    PxVisualizationParameter::eACTOR_AXES,
    PxVisualizationParameter::eCOLLISION_SHAPES,
    PxVisualizationParameter::eCOLLISION_EDGES,
    PxVisualizationParameter::ePARTICLE_SYSTEM_BOUNDS,
    PxVisualizationParameter::ePARTICLE_SYSTEM_VELOCITY,
};

constexpr Rendering::Float4x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

// Reads red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and drops the top byte:
// 0xFFFF8000 becomes 1, 0.502, 0.
Rendering::Float3 Colour(PxU32 c) {
  return {static_cast<float>((c >> 16) & 255) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
          static_cast<float>(c & 255) / 255.0f};
}

// Two vertices go out per line, one for each end with its own colour.
void Append(std::vector<DebugLineVertex>& out, const PxRenderBuffer& buffer) {
  const PxDebugLine* lines = buffer.getLines();
  for (PxU32 i = 0; i < buffer.getNbLines(); ++i) {
    const PxDebugLine& line = lines[i];
    out.push_back({{line.pos0.x, line.pos0.y, line.pos0.z}, Colour(line.color0)});
    out.push_back({{line.pos1.x, line.pos1.y, line.pos1.z}, Colour(line.color1)});
  }
}

ComPtr<Rendering::IRenderSystem> TheRenderSystem() {
  ComPtr<Rendering::IRenderSystem> renderSystem = CurrentRenderSystem();
  if (!renderSystem) throw Exception("There's no render system for the physics debug lines");
  return renderSystem;
}
}  // namespace

PhysicsScene::PhysicsScene() = default;

PhysicsScene::~PhysicsScene() {
  // The lines are taken out of the render scene only while the space lives on. The catch is needed
  // because an exception leaving a destructor would end the program.
  if (IsInitialized() && GetSpace() && !GetSpace()->IsBeingDestroyed()) {
    try {
      DisableDebugDraw();
    } catch (const std::exception& e) {
      std::cerr << "[WARNING] The physics debug lines could not be removed: " << e.what() << std::endl;
    }
  }
  // A step still running ends before the scene goes.
  if (simulating_ && scene_) scene_->fetchResults(true);
  simulating_ = false;
  std::vector<DebugLineVertex>().swap(vertices_);
  lines_.Reset();
  // The manager was made from the scene and goes before it; the dispatcher serves the scene's
  // tasks and goes last.
  if (controllers_) controllers_->release();
  if (scene_) scene_->release();
  if (dispatcher_) dispatcher_->release();
}

void PhysicsScene::RegisterProperties() {
  // The static's initialiser runs once, even with several threads calling, so the property is
  // added a single time.
  static const bool registered = [] {
    physicsprops::RegisterTypes();
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(PhysicsScene), &ReadStructureProperty);
    // A temporary instance just to measure the member's byte offset. Its PhysX pointers are null,
    // so its destructor releases nothing.
    const PhysicsScene probe;
    physicsprops::AddBool(record, "DebugDraw", physicsprops::OffsetIn(&probe, probe.DebugDraw), false);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& PhysicsScene::Properties() {
  RegisterProperties();
  return Record();
}

void PhysicsScene::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void PhysicsScene::Deserialize(const Serialization::Value& value) { physicsprops::Read(Properties(), this, value); }

void PhysicsScene::Initialize(Entity*, Space* space) {
  PhysicsSystem& system = RequirePhysicsSystem();
  physics_ = system.GetPhysics();

  if (dispatcher_) dispatcher_->release();
  // Half of the hardware threads become workers: 8 give 4, while 1, or an unknown count reported
  // as 0, gives none.
  dispatcher_ = PxDefaultCpuDispatcherCreate(std::thread::hardware_concurrency() / 2, nullptr);

  PxSceneDesc desc(physics_->getTolerancesScale());
  desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
  desc.cpuDispatcher = dispatcher_;
  desc.filterShader = &PhysicsFilterShader;
  if (!desc.isValid()) throw Exception("Invalid Physics Scene Description");

  if (controllers_) controllers_->release();
  // Cleared at once because a failed createScene throws before a new manager exists, and the
  // destructor would then release the old one again.
  controllers_ = nullptr;
  if (scene_) scene_->release();
  scene_ = physics_->createScene(desc);
  if (!scene_) throw Exception("Invalid Physics Scene Description");
  controllers_ = PxCreateControllerManager(*scene_);

  ConnectEvent(system, "physics_collide", this, &PhysicsScene::Step);
  ConnectEvent(*space, "after_draw", this, &PhysicsScene::FetchResults);
  ConnectEvent(*space, "reactive_probe", this, &PhysicsScene::Probe);

  // Comes last because it needs scene_; DebugDraw may have been set by Deserialize or by
  // SetDebugDraw before there was a scene.
  if (DebugDraw) EnableDebugDraw();
}

luabind::object PhysicsScene::ToLua(lua_State* L) { return luabind::object(L, this); }

void PhysicsScene::SetDebugDraw(bool on) {
  DebugDraw = on;
  if (!on) {
    DisableDebugDraw();
  } else if (linesHandle_ == 0 && scene_) {
    EnableDebugDraw();
  }
}

// Needs a scene. 1 turns the drawing on and 0 turns it off, since eSCALE multiplies all of PhysX's
// visualization.
void PhysicsScene::SetVisualization(float value) {
  for (const PxVisualizationParameter::Enum parameter : kDebugParameters) {
    scene_->setVisualizationParameter(parameter, value);
  }
}

void PhysicsScene::EnableDebugDraw() {
  SetVisualization(1.0f);
  const ComPtr<Rendering::IRenderSystem> renderSystem = TheRenderSystem();
  ThrowIfFailed(renderSystem->CreateDebugLines(lines_.ReleaseAndGetAddressOf()));
  SceneHandle handle = 0;
  ThrowIfFailed(GetSpace()->GetScene()->AddDebugLines(lines_.Get(), &kIdentity, &handle));
  // Stored after both calls have succeeded, so a failure leaves the handle 0 and DisableDebugDraw
  // has nothing to remove.
  linesHandle_ = handle;
}

void PhysicsScene::DisableDebugDraw() {
  if (linesHandle_ == 0) return;
  SetVisualization(0.0f);
  const SceneHandle handle = linesHandle_;
  // The state is reset before the result is checked, so a failed removal is reported once and not
  // tried again with the same handle.
  linesHandle_ = 0;
  const HRESULT removed = GetSpace()->GetScene()->RemoveObject(handle);
  lines_.Reset();
  ThrowIfFailed(removed);
}

void PhysicsScene::Step(UpdateEvent& event) {
  Space* space = GetSpace();
  if (!scene_ || space->IsPaused()) return;
  // One fetch per step: a step that no "after_draw" collected ends here.
  if (simulating_) Finish(event.dt);
  const double dt = event.dt;
  // Bodies copy their transforms into their actors on "physics_prepare", so both events must go
  // out before simulate, and after an uncollected step has ended.
  UpdateEvent before("before_physics", dt);
  space->Dispatch(before);
  UpdateEvent prepare("physics_prepare", dt);
  space->Dispatch(prepare);
  // A frame without time moves nothing (PhysX refuses such a step).
  const float step = static_cast<float>(dt);
  // The float is tested, not the double: a dt of 1e-50 is positive but becomes 0 here. Writing
  // !(step > 0) also catches NaN. The two events have been sent by now, but no "physics_resolve"
  // will follow.
  if (!(step > 0.0f) || !std::isfinite(step)) return;
  scene_->simulate(step);
  simulating_ = true;
}

void PhysicsScene::FetchResults(UpdateEvent& event) {
  if (!simulating_) return;
  Finish(event.dt);
}

void PhysicsScene::Finish(double dt) {
  scene_->fetchResults(true);
  // Cleared before the dispatch, so handlers of "physics_resolve" find the scene idle and read the
  // new poses.
  simulating_ = false;
  UpdateEvent resolve("physics_resolve", dt);
  GetSpace()->Dispatch(resolve);
  if (DebugDraw && lines_) UpdateDebugLines();
}

void PhysicsScene::UpdateDebugLines() {
  // Refreshes on every second call. rebuild_ starts true, so the first call flips it to false and
  // goes on, the second returns here and the third draws again; in between the old lines stay.
  rebuild_ = !rebuild_;
  if (rebuild_) return;
  const PxRenderBuffer& sceneLines = scene_->getRenderBuffer();
  const PxRenderBuffer& controllerLines = controllers_->getRenderBuffer();
  if (sceneLines.getNbLines() == 0 && controllerLines.getNbLines() == 0) {
    // Empties the shown lines, which would otherwise keep their last content.
    ThrowIfFailed(lines_->SetLines(0, nullptr));
    return;
  }
  vertices_.clear();
  // Two vertices per line: 3 scene lines and 2 controller lines need 10. The vector is a member so
  // that its memory is reused.
  vertices_.reserve(2 * (sceneLines.getNbLines() + controllerLines.getNbLines()));
  Append(vertices_, sceneLines);
  Append(vertices_, controllerLines);
  ThrowIfFailed(lines_->SetLines(static_cast<UINT32>(vertices_.size()), vertices_.data()));
}

void PhysicsScene::Probe(ReactiveProbeEvent& probe) {
  if (scene_) probe.RaycastScene(scene_);
}

PhysicsScene* FindPhysicsScene(const Entity* entity) {
  return entity ? dynamic_cast<PhysicsScene*>(entity->GetComponent("PhysicsScene")) : nullptr;
}

PhysicsScene& RequirePhysicsScene(const Component& component) {
  // A Space is itself an Entity, and the PhysicsScene component sits on it.
  const Entity* space = component.GetSpace();
  PhysicsScene* scene = FindPhysicsScene(space);
  // A PhysicsScene that is not yet initialised counts as missing, so it must be initialised before
  // the components that ask for it.
  if (!scene || !scene->GetScene()) throw Exception("There's no PhysicsScene in my space!");
  return *scene;
}

// PhysX may call this from worker threads during a step, so it must decide from its arguments
// alone. With word0 1 on object 0 and word1 2 on object 1 the pair is suppressed; with the roles
// swapped the second branch does the same, provided object 1 has word0 1.
PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes, PxFilterData filterData0, PxFilterObjectAttributes,
                                  PxFilterData filterData1, PxPairFlags& pairFlags, const void*, PxU32) {
  // One-sided when object 0 is a particle system: only object 1's word1
  // decides, the other orientation is not looked at.
  if (filterData0.word0 == 1) {
    if (filterData1.word1 == 2) return PxFilterFlag::eSUPPRESS;
  } else if (filterData1.word0 == 1 && filterData0.word1 == 2) {
    return PxFilterFlag::eSUPPRESS;
  }
  pairFlags = PxPairFlag::eCONTACT_DEFAULT;
  return PxFilterFlag::eDEFAULT;
}
