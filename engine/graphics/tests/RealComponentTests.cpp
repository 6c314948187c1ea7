// Water planes and particle systems on the real renderer, the software
// device and the PhysX stand-in: what the water draws bind, set-up once per
// effect and its failures; where particles spawn.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <luabind/luabind.hpp>
#include "GraphicsTestSupport.h"
#include "Rendering/IModel.h"
#include "Rendering/IShaderLoader.h"
#include "graphics/components/ParticleSystem.h"
#include "graphics/components/WaterPlane.h"
#include "runtime/Timer.h"
#include "runtime/world/EntitySystem.h"
#include "win32/Clock.h"

namespace graphicstest {
namespace {

using SoftwareDevice::Call;

// The performance counter reads now_, so game time stands still except where a test calls Advance.
// That is what makes the exact time comparisons and the batch timing below repeatable.
class RealComponents : public GraphicsTest {
 public:
  void SetUp() override {
    GraphicsTest::SetUp();
    // The source holds this fixture's address, so it has to be taken out again before the fixture
    // goes. TearDown does that last, so the base's shutdown still runs on the hand-driven clock.
    SetPerformanceCounterSource([this] { return now_; });
  }
  void TearDown() override {
    // The level goes while the systems it was made with are alive, as the
    // game's shutdown has it.
    if (EntitySystem* entities = Entities()) entities->Shutdown();
    GraphicsTest::TearDown();
    SetPerformanceCounterSource(nullptr);
  }
  // The stage with a camera, one frame in.
  void PlayStage(const std::string& level = "assets:/Levels/Stage.json",
                 const std::vector<std::string>& systems = {"Time", "Message", "Entity", "Graphics"}) {
    ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
    game->SetStartLevel(level);
    Add(systems);
    Start();
    Frame();
    luabind::globals(L)["entities"] = game->GetSystem("Entity");
    ASSERT_EQ(Lua("require 'views'; space = entities:get_space('Stage'); make_view('Eye', ', \"Camera\": {}')"), "");
  }
  // data is pasted into a single-quoted Lua string, so it must hold no single quotes. The result
  // is the Lua error text, or an empty string when the entity was made.
  std::string MakeWater(const std::string& name, const std::string& data = "{}") {
    return Lua("make_view('" + name + "', ', \"WaterPlane\": " + data + "')");
  }
  void Advance(double seconds) { now_ += static_cast<std::int64_t>(seconds * 1e9); }
  // The draws of the last frame that ran the wave shader.
  std::vector<SoftwareDevice::LogEntry> WaterDraws() {
    // The log is emptied first, so that only the frame run here counts. Calling this plays a whole
    // frame, with everything else a frame does.
    SoftwareDevice::ClearFrameLog();
    Frame();
    std::vector<SoftwareDevice::LogEntry> draws;
    for (auto& entry : SoftwareDevice::FrameLog()) {
      if (entry.kind == SoftwareDevice::LogKind::Draw && entry.gs.shaderName == "WaterPlaneGS") draws.push_back(entry);
    }
    return draws;
  }
  // Null when set-up stopped before there was a game, which lets TearDown run after a failed
  // SetUp.
  EntitySystem* Entities() const { return game ? dynamic_cast<EntitySystem*>(game->GetSystem("Entity")) : nullptr; }
  double RunningTime() const { return dynamic_cast<Timer*>(game->GetSystem("Time"))->GetRunningTime(); }

 private:
  std::int64_t now_ = 1'000'000'000;
};

// Geometry shaders from their files on one device; nothing else.
class GeometryLoader final : public Rendering::IShaderLoader {
 public:
  // The device is borrowed: no reference is taken, so it must outlive the loader.
  explicit GeometryLoader(ID3D11Device* device) : device_(device) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  // The loader lives on a test's stack, so counting does nothing and Release never deletes.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT LoadVertexShader(LPCWSTR, const D3D11_INPUT_ELEMENT_DESC*, UINT32, ID3D11VertexShader**,
                           ID3D11InputLayout**) override {
    return E_NOTIMPL;
  }
  HRESULT LoadHullShader(LPCWSTR, ID3D11HullShader**) override { return E_NOTIMPL; }
  HRESULT LoadDomainShader(LPCWSTR, ID3D11DomainShader**) override { return E_NOTIMPL; }
  HRESULT LoadGeometryShader(LPCWSTR path, ID3D11GeometryShader** shader) override {
    std::ifstream file(std::filesystem::path(std::u16string(path)), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return E_INVALIDARG;
    return device_->CreateGeometryShader(bytes.data(), bytes.size(), nullptr, shader);
  }
  HRESULT LoadPixelShader(LPCWSTR, ID3D11PixelShader**) override { return E_NOTIMPL; }
  HRESULT LoadComputeShader(LPCWSTR, ID3D11ComputeShader**) override { return E_NOTIMPL; }

 private:
  ID3D11Device* device_;
};

// Gives -1 when there are fewer than four bytes. No running time is negative, so a short buffer
// cannot pass for a right one. The copy avoids reading a float through a byte pointer.
float FirstFloat(const std::vector<BYTE>& bytes) {
  float value = -1;
  if (bytes.size() >= sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

TEST_F(RealComponents, EachPlaneSetsUpOnceAndDrawsWithTheRunningTime) {
  PlayStage();
  const UINT shadersBefore = SoftwareDevice::CallCount(Call::CreateGeometryShader);
  ASSERT_EQ(MakeWater("Lake"), "");
  ASSERT_EQ(MakeWater("Pond", R"({"Waves": 3})"), "") << "data is ignored";
  EXPECT_EQ(SoftwareDevice::CallCount(Call::CreateGeometryShader), shadersBefore + 2);

  // Two steps of different length: a time written once at set-up, or one that lags a frame, would
  // fail in one pass or the other.
  for (const double step : {0.25, 0.5}) {
    Advance(step);
    const auto draws = WaterDraws();
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& draw : draws) {
      const auto* time = draw.gs.ConstantBuffer(1);
      ASSERT_NE(time, nullptr);
      ASSERT_EQ(time->bytes.size(), 16u);
      // Exact equality holds because the clock has not moved since the frame: RunningTime still
      // gives the value the draw used, here narrowed to float in the same way.
      EXPECT_EQ(FirstFloat(time->bytes), static_cast<float>(RunningTime()));
      const auto* camera = draw.gs.ConstantBuffer(0);
      ASSERT_NE(camera, nullptr);
      ASSERT_NE(draw.vs.ConstantBuffer(0), nullptr);
      EXPECT_EQ(camera->buffer, draw.vs.ConstantBuffer(0)->buffer) << "the pass's camera buffer";
    }
    EXPECT_NE(draws[0].gs.ConstantBuffer(1)->buffer, draws[1].gs.ConstantBuffer(1)->buffer);
  }
  EXPECT_EQ(SoftwareDevice::CallCount(Call::CreateGeometryShader), shadersBefore + 2) << "loaded once per effect";

  // The component has no Lua class, so handing it to a script fails in luabind. The entity can
  // still be destroyed from Lua, as below.
  const std::string error = Lua("views.Lake:get_component('WaterPlane')");
  EXPECT_NE(error.find("Trying to use unregistered class"), std::string::npos) << error;

  ASSERT_EQ(Lua("views.Lake:destroy() views.Pond:destroy()"), "");
  Frame();
  EXPECT_TRUE(WaterDraws().empty());
}

TEST_F(RealComponents, AFailedSetUpFailsTheEntityAndLeavesNoWater) {
  PlayStage();
  // The wave grid is loaded (and cached) by a good one first: the failures
  // below hit the effects' own buffer and shader.
  ASSERT_EQ(MakeWater("Good"), "");
  struct Case {
    Call call;
    HRESULT result;
    const char* message;
  };
  const Case cases[] = {
      {Call::CreateBuffer, E_OUTOFMEMORY, "Not enough memory resources"},
      {Call::CreateGeometryShader, E_INVALIDARG, "The parameter is incorrect"},
  };
  for (const Case& c : cases) {
    // One call of the given kind fails with this result. The entity's error must then carry the
    // system's text for that result.
    SoftwareDevice::FailCall(c.call, 1, c.result);
    testsupport::StreamCapture err(std::cerr);
    const std::string error = MakeWater("Broken");
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    SoftwareDevice::ClearFailures();
  }
  // The one draw is Good's; neither broken entity left a plane behind in the scene.
  EXPECT_EQ(WaterDraws().size(), 1u);
}

TEST_F(RealComponents, TheEffectOnItsOwn) {
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              device.GetAddressOf(), nullptr, context.GetAddressOf()),
            S_OK);
  GeometryLoader loaderOnDevice(device.Get());
  Rendering::IShaderLoader* const loader = &loaderOnDevice;
  auto boundShader = [&] {
    ComPtr<ID3D11GeometryShader> shader;
    context->GSGetShader(shader.GetAddressOf(), nullptr, nullptr);
    return shader;
  };

  ComPtr<WaterEffect> effect(new WaterEffect(nullptr));
  // Starts as a non-null value, so that the null check below proves the failed query cleared it.
  void* out = &out;
  EXPECT_EQ(effect->QueryInterface(uuid_of<Rendering::IModel>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(effect->QueryInterface(uuid_of<Rendering::IRenderEffect>(), nullptr), E_POINTER);
  ASSERT_EQ(effect->QueryInterface(uuid_of<IUnknown>(), &out), S_OK);
  // The successful query took a reference; without this Release the effect would never be freed.
  static_cast<IUnknown*>(out)->Release();

  // Before any set-up, and after a failed one, nothing is bound.
  EXPECT_EQ(effect->Apply(context.Get()), E_NOT_VALID_STATE);
  SoftwareDevice::FailCall(Call::CreateGeometryShader, 1, E_FAIL);
  EXPECT_EQ(effect->Initialize(device.Get(), loader, 0), E_FAIL);
  // The injected failure is spent by now, so a second attempt at the shader would succeed. E_FAIL
  // again, with the call count unchanged, shows that the first result is remembered.
  const UINT shaders = SoftwareDevice::CallCount(Call::CreateGeometryShader);
  EXPECT_EQ(effect->Initialize(device.Get(), loader, 0), E_FAIL) << "kept, not retried";
  EXPECT_EQ(SoftwareDevice::CallCount(Call::CreateGeometryShader), shaders);
  EXPECT_EQ(effect->Apply(context.Get()), E_NOT_VALID_STATE);
  EXPECT_FALSE(boundShader());

  // Without a timer the time is 0; a failed map binds nothing.
  ComPtr<WaterEffect> timeless(new WaterEffect(nullptr));
  ASSERT_EQ(timeless->Initialize(device.Get(), loader, 7), S_OK);
  SoftwareDevice::FailCall(Call::Map, 1, E_OUTOFMEMORY);
  EXPECT_EQ(timeless->Apply(context.Get()), E_OUTOFMEMORY);
  EXPECT_FALSE(boundShader());
  ASSERT_EQ(timeless->Apply(context.Get()), S_OK);
  EXPECT_TRUE(boundShader());
  ComPtr<ID3D11Buffer> time;
  context->GSGetConstantBuffers(1, 1, time.GetAddressOf());
  ASSERT_TRUE(time);
  D3D11_BUFFER_DESC desc{};
  time->GetDesc(&desc);
  EXPECT_EQ(desc.ByteWidth, 16u);
  EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
  // The CPU cannot read a dynamic buffer, so its contents go through a staging copy. Keeping the
  // rest of the description gives both the same size, as CopyResource requires; a staging buffer
  // may have no bind flags.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Buffer> copy;
  ASSERT_EQ(device->CreateBuffer(&desc, nullptr, copy.GetAddressOf()), S_OK);
  context->CopyResource(copy.Get(), time.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  float value = -1;
  std::memcpy(&value, mapped.pData, sizeof value);
  context->Unmap(copy.Get(), 0);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(timeless->Remove(context.Get()), S_OK);
  EXPECT_FALSE(boundShader());
}

TEST_F(RealComponents, ParticlesSpawnAtTheEntityPlusTheOffsetFromTheFirstBatchOn) {
  PlayStage("assets:/Levels/PhysicsStage.json", {"Time", "Message", "Entity", "Physics", "Graphics"});
  ASSERT_EQ(Lua(R"(make_view('Fountain', ', "Transform": {"Translation": [5, 0, 0]},' ..
                                         ' "ParticleSystem": {"Center_Offset": [0, 2, 0]}'))"),
            "");
  auto* emitter = dynamic_cast<::ParticleSystem*>(
      Entities()->GetSpace("Stage")->FindChild("Fountain")->GetComponent("ParticleSystem"));
  ASSERT_NE(emitter, nullptr);
  // The slots up to validParticleRange may have gaps, hence the flag check. Positions are copied
  // out because the buffers may be read only until unlock.
  auto positions = [&] {
    std::vector<physx::PxVec3> live;
    physx::PxParticleReadData* data = emitter->GetPhysicsParticles()->lockParticleReadData();
    for (physx::PxU32 i = 0; i < data->validParticleRange; ++i) {
      if (data->flagsBuffer[i].isSet(physx::PxParticleFlag::eVALID)) live.push_back(data->positionBuffer[i]);
    }
    data->unlock();
    return live;
  };
  // A batch once more than 0.1 s has gathered: none after the first frame.
  Advance(0.1);
  Frame();
  // 0.1 s gathered is not more than 0.1 s. The next step makes it 0.2 s, and the first batch
  // comes.
  EXPECT_TRUE(positions().empty());
  Advance(0.1);
  Frame();
  // The target is (5, 0, 0) + (0, 2, 0) = (5, 2, 0). One step at speed 1 carries a particle 0.1
  // from there, well inside the 0.35 allowed; a batch without the offset would lie about 2 away,
  // one at the origin more than 5.
  const auto live = positions();
  EXPECT_GE(live.size(), 4u);
  EXPECT_LE(live.size(), 6u);
  // Launched at speed 1 and moved by one 0.1 s step since.
  for (const auto& p : live) EXPECT_LT((p - physx::PxVec3(5, 2, 0)).magnitude(), 0.35f) << p.x << " " << p.y;
}

}  // namespace
}  // namespace graphicstest
