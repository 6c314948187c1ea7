/*
 * Puts the renderer's wave grid among a space's translucent models and refreshes its world matrix
 * from the entity's transform on each "before_draw". The WaterEffect is attached to that model: it
 * is set up once, then Apply writes the running time and binds the geometry shader, and Remove
 * unbinds it. Component and renderer share the effect by reference count, so it can outlive the
 * component; its timer pointer is therefore atomic and can be cleared. InjectDependencies has to
 * run before Initialize, which uses the transform straight away.
 */
#include "graphics/components/WaterPlane.h"
#include <cstring>
#include <mutex>
#include <luabind/object.hpp>
#include "Rendering/IAsset.h"
#include "Rendering/IScene.h"
#include "Rendering/IShaderLoader.h"
#include "foundation/Exception.h"
#include "graphics/components/RenderComponent.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace {
constexpr char kWaveQuad[] = "special:WaveQuad";
// Direct3D 11 takes constant buffers only in multiples of 16 bytes, so a single 4-byte float still
// needs 16.
constexpr UINT kTimeBufferBytes = 16;

// Gives null when there is no current game, or when its "Time" system is not a Timer; the effect
// then runs with time 0.
const Timer* TimerOfCurrentGame() {
  Game* const game = Game::Current();
  return game ? dynamic_cast<const Timer*>(game->GetSystem("Time")) : nullptr;
}
}  // namespace

WaterEffect::WaterEffect(const Timer* timer) : timer_(timer) {}

WaterEffect::~WaterEffect() {
  shader_.Reset();
  timeBuffer_.Reset();
}

HRESULT WaterEffect::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IRenderEffect>()) return E_NOINTERFACE;
  // The caller receives a counted reference and has to release it, as COM requires.
  AddRef();
  *out = static_cast<Rendering::IRenderEffect*>(this);
  return S_OK;
}

HRESULT WaterEffect::Initialize(ID3D11Device* device, Rendering::IShaderLoader* shaderLoader, UINT_PTR) {
  {
    // Once set-up is over, callers need only this shared lock and do not block one another.
    std::shared_lock lock(guard_);
    if (done_) return setUpResult_;
  }
  std::unique_lock lock(guard_);
  // Another thread may have finished the set-up between the release of the shared lock and this
  // exclusive one, so the flag is tested again.
  if (done_) return setUpResult_;
  // Set first: a set-up that fails is not tried again.
  done_ = true;
  setUpResult_ = SetUp(device, shaderLoader);
  return setUpResult_;
}

HRESULT WaterEffect::SetUp(ID3D11Device* device, Rendering::IShaderLoader* shaderLoader) {
  if (!device || !shaderLoader) return E_POINTER;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = kTimeBufferBytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  desc.MiscFlags = 0;
  desc.StructureByteStride = kTimeBufferBytes;
  // If this succeeds and the shader then fails to load, the buffer stays without a shader; Apply
  // tests for both.
  if (const HRESULT hr = device->CreateBuffer(&desc, nullptr, timeBuffer_.ReleaseAndGetAddressOf()); FAILED(hr)) {
    return hr;
  }
  return shaderLoader->LoadGeometryShader(kShaderPath, shader_.ReleaseAndGetAddressOf());
}

HRESULT WaterEffect::Apply(ID3D11DeviceContext* context) {
  if (!context) return E_POINTER;
  // Set up (or failed) once before the first draw; never changed after.
  if (!timeBuffer_ || !shader_) return E_NOT_VALID_STATE;
  // Loaded once, so the null test and the call below use the same pointer even if ForgetTimer runs
  // in between.
  const Timer* const timer = timer_.load();
  const float time = timer ? static_cast<float>(timer->GetRunningTime()) : 0.0f;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding hands out fresh memory, so draws already queued keep the time they were given.
  if (const HRESULT hr = context->Map(timeBuffer_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped); FAILED(hr)) {
    return hr;
  }
  std::memcpy(mapped.pData, &time, sizeof time);
  context->Unmap(timeBuffer_.Get(), 0);
  ID3D11Buffer* camera = nullptr;
  // The geometry shader gets the vertex shader's slot 0 buffer as its own slot 0, with the time in
  // slot 1. This getter adds a reference, hence the Release below.
  context->VSGetConstantBuffers(0, 1, &camera);
  context->GSSetShader(shader_.Get(), nullptr, 0);
  ID3D11Buffer* const buffers[2] = {camera, timeBuffer_.Get()};
  context->GSSetConstantBuffers(0, 2, buffers);
  if (camera) camera->Release();
  return S_OK;
}

HRESULT WaterEffect::Remove(ID3D11DeviceContext* context) {
  if (!context) return E_POINTER;
  context->GSSetShader(nullptr, nullptr, 0);
  return S_OK;
}

WaterPlane::WaterPlane() = default;

WaterPlane::~WaterPlane() {
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), handle_, "water plane");
  // A scene that kept the effect must not reach a timer that is gone.
  if (effect_) effect_->ForgetTimer();
}

void WaterPlane::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void WaterPlane::Deserialize(const Serialization::Value&) {}

void WaterPlane::Initialize(Entity*, Space* space) {
  transform_->Update();
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  {
    const ComPtr<Rendering::IRenderSystem> renderSystem = rendercomponent::RequireRenderSystem("A WaterPlane");
    ComPtr<Rendering::IAsset> asset;
    // sizeof counts the terminating zero: 17 for this name, so 16 characters are passed.
    ThrowIfFailed(renderSystem->CreateAsset(sizeof kWaveQuad - 1, kWaveQuad, asset.GetAddressOf()));
    ComPtr<Rendering::IModel> model;
    ThrowIfFailed(renderSystem->LoadModel(asset.Get(), model.GetAddressOf()));
    ThrowIfFailed(model.As(&model_));
  }
  Rendering::IScene* const scene = space->GetScene();
  // The model goes in before the effect, because SetModelEffect needs the handle filled in here.
  ThrowIfFailed(scene->AddTranslucentModel(model_.Get(), &world, &handle_));
  effect_ = ComPtr<WaterEffect>(new WaterEffect(TimerOfCurrentGame()));
  // The renderer sets the effect up here; a failed set-up leaves no water
  // behind in the scene.
  if (const HRESULT hr = scene->SetModelEffect(handle_, effect_.Get(), 0); FAILED(hr)) {
    rendercomponent::RemoveFromScene(space, handle_, "water plane");
    handle_ = 0;
    throw HRESULTException(hr);
  }
  // Connected last, so an Initialize that throws earlier leaves no handler behind.
  ConnectEvent(*space, "before_draw", this, &WaterPlane::BeforeDraw);
}

luabind::object WaterPlane::ToLua(lua_State* L) { return luabind::object(L, this); }

void WaterPlane::BeforeDraw() {
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(GetSpace()->GetScene()->SetTransform(handle_, &world));
}
