// Frames: the clear, the scenes' jobs in key order behind their depth clears,
// launch-order execution, failing jobs, occlusion, mode changes and the pool.
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include "RendererTestSupport.h"
#include "win32/Clock.h"
#include "win32/Shell.h"

namespace renderertest {
namespace {

using namespace std::chrono_literals;
using SoftwareDevice::LogKind;

// A job that clears the depth buffer to a value that names it in the log.
HRESULT LaunchMarker(RenderSystem& system, float marker) {
  // The job runs after this function may have returned, so the marker is captured by value, while
  // the system is captured by reference and must outlive the job. The result is that of the
  // launch, not of the job.
  system.LaunchJob([&system, marker](ID3D11DeviceContext* context) {
    context->ClearDepthStencilView(system.DepthStencilView(), D3D11_CLEAR_DEPTH, marker, 0);
    return S_OK;
  });
  return S_OK;
}

// The depth values of the depth clears in execution order.
std::vector<float> DepthClears() {
  // Both a scene's own depth clear and the marker clears of its jobs land here, so a scene with
  // one marker job shows up as a pair such as 1.0, 0.2.
  std::vector<float> depths;
  for (const auto& e : SoftwareDevice::FrameLog())
    if (e.kind == LogKind::ClearDepthStencil) depths.push_back(e.depth);
  return depths;
}

// Release returns the count that remains, so the pair reads the count without changing it. The
// number is meaningful only while no other thread takes or drops references.
template <typename T>
ULONG References(T* object) {
  object->AddRef();
  return object->Release();
}

TEST_F(RendererTest, AnEmptyFrameClearsAndPresents) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  const auto log = SoftwareDevice::FrameLog();
  // Without scenes there is no depth clear, since that belongs to each scene's jobs: the frame is
  // the colour clear and the present.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, LogKind::ClearRenderTarget);
  EXPECT_EQ(log[0].renderTargetView, system->BackBufferView());
  EXPECT_FLOAT_EQ(log[0].color[0], 25 / 255.0f);
  EXPECT_FLOAT_EQ(log[0].color[1], 25 / 255.0f);
  EXPECT_FLOAT_EQ(log[0].color[2], 112 / 255.0f);
  EXPECT_FLOAT_EQ(log[0].color[3], 1.0f);
  EXPECT_EQ(log[1].kind, LogKind::Present);
  // A windowed frame presents without waiting for the vertical blank; the full-screen test below
  // expects an interval of 1.
  EXPECT_EQ(log[1].syncInterval, 0u);
  EXPECT_EQ(log[1].presentFlags, 0u);
  EXPECT_FALSE(system->IsFullscreen());
}

TEST_F(RendererTest, ScenesDrawInKeyOrderEachBehindItsDepthClear) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  // The scene with the largest key is added first, so insertion order alone would give a different
  // log from key order.
  auto later = AddScene(1.0f, [](RenderSystem& s) { return LaunchMarker(s, 0.1f); });
  auto earlier = AddScene(0.5f, [](RenderSystem& s) { return LaunchMarker(s, 0.2f); });
  // An equal key goes behind the scene that has it.
  auto equal = AddScene(0.5f, [](RenderSystem& s) { return LaunchMarker(s, 0.3f); });
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  // Key 0.5 comes first, with 0.2 added before 0.3, then key 1.0 with 0.1. Each marker follows the
  // 1.0 of its scene's own depth clear.
  EXPECT_EQ(DepthClears(), (std::vector<float>{1.0f, 0.2f, 1.0f, 0.3f, 1.0f, 0.1f}));
  for (const auto& e : LogOf(LogKind::ClearDepthStencil)) {
    // Scene clears and marker clears alike are recorded in command lists, not issued on the
    // immediate context.
    EXPECT_TRUE(e.fromCommandList);
    EXPECT_EQ(e.clearFlags, UINT(D3D11_CLEAR_DEPTH));
    EXPECT_EQ(e.stencil, 0);
    EXPECT_EQ(e.depthStencilView, system->DepthStencilView());
  }
  EXPECT_EQ(later->Frames(), 1);

  // Moving a scene puts it behind those of its new key.
  ASSERT_EQ(system->SetSceneOrder(earlier.Get(), 1.0f), S_OK);
  // The moved scene now shares the key 1.0 with later, which already had it, so it goes last even
  // though it was added before equal.
  EXPECT_EQ(system->Scenes(), (std::vector<Scene*>{equal.Get(), later.Get(), earlier.Get()}));
  ASSERT_EQ(system->RemoveScene(later.Get()), S_OK);
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(DepthClears(), (std::vector<float>{1.0f, 0.3f, 1.0f, 0.2f}));
  // A removed scene is no longer asked for its jobs, so its frame count stays where the first
  // frame left it.
  EXPECT_EQ(later->Frames(), 1);
}

TEST_F(RendererTest, SceneListResults) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ComPtr<ScriptedScene> scene(new ScriptedScene(system, nullptr));
  // The starting count is measured rather than assumed, so the checks below state only what the
  // scene list adds and gives back.
  const ULONG alone = References(scene.Get());
  EXPECT_EQ(system->RemoveScene(scene.Get()), E_NOT_FOUND);
  const int reports = Reports();
  // The report count is taken just before this call, so the new report belongs to the failed
  // reordering and not to the failed removal above.
  EXPECT_EQ(system->SetSceneOrder(scene.Get(), 2.0f), E_NOT_FOUND);
  EXPECT_GT(Reports(), reports);
  EXPECT_TRUE(system->Scenes().empty());

  ASSERT_EQ(system->AddScene(scene.Get(), 1.0f), S_OK);
  // The list holds exactly one reference to a scene it contains.
  EXPECT_EQ(References(scene.Get()), alone + 1);
  EXPECT_EQ(system->AddScene(scene.Get(), 1.0f), E_INVALIDARG);
  // A scene can be in the list once, whatever key the second attempt brings; the key it already
  // has is not changed by adding it again.
  EXPECT_EQ(system->AddScene(scene.Get(), 3.0f), E_INVALIDARG);
  EXPECT_EQ(system->AddScene(nullptr, 3.0f), E_INVALIDARG);
  ComPtr<ScriptedScene> other(new ScriptedScene(system, nullptr));
  // NaN compares false with every number, so it has no place in an ordered list. It is refused
  // both for a new scene and for one already listed.
  EXPECT_EQ(system->AddScene(other.Get(), std::nanf("")), E_INVALIDARG);
  EXPECT_EQ(system->SetSceneOrder(scene.Get(), std::nanf("")), E_INVALIDARG);
  EXPECT_EQ(system->Scenes(), std::vector<Scene*>{scene.Get()});
  ASSERT_EQ(system->RemoveScene(scene.Get()), S_OK);
  EXPECT_EQ(References(scene.Get()), alone);

  // The scene answers for its render system.
  ComPtr<Rendering::IRenderSystem> owner;
  ASSERT_EQ(scene->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));
  void* out = nullptr;
  // A scene knows its render system without being a render object, so the two interfaces must not
  // be confused.
  EXPECT_EQ(scene->QueryInterface(uuid_of<Rendering::IRenderObject>(), &out), E_NOINTERFACE);
  EXPECT_EQ(scene->QueryInterface(uuid_of<Rendering::IScene>(), &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
}

TEST_F(RendererTest, AFailedJobStopsTheFrameAfterEveryJobIsDone) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  // Written by a job and read by the test, hence atomic. The plain flag below is changed only
  // between frames, when no job is running.
  std::atomic<bool> slowJobDone{false};
  bool fail = true;
  auto scene = AddScene(1.0f, [&](RenderSystem& s) {
    // The failing job ends after about 5 ms and the other after about 60 ms. A frame that returned
    // at the first failure would leave slowJobDone false, and the second job would still be using
    // locals of this test.
    s.LaunchJob([&](ID3D11DeviceContext*) {
      std::this_thread::sleep_for(5ms);
      return fail ? E_FAIL : S_OK;
    });
    s.LaunchJob([&](ID3D11DeviceContext*) {
      std::this_thread::sleep_for(60ms);
      slowJobDone = true;
      return S_OK;
    });
    return S_OK;
  });
  // Taken before the frame, so that any reference a job kept on the system would show as a
  // difference afterwards.
  const ULONG references = References(system);
  EXPECT_EQ(system->RenderFrame(), E_FAIL);
  EXPECT_TRUE(slowJobDone.load());
  EXPECT_EQ(Presents(), 0u);
  // No job holds the render system any more.
  EXPECT_EQ(References(system), references);

  fail = false;
  // The failure belongs to one frame: with the same scene and the same jobs, the next frame runs
  // to its present.
  EXPECT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(Presents(), 1u);
}

TEST_F(RendererTest, JobFailuresOfEveryKindComeBackAsResults) {
  // The value Count in failing means that no device call is made to fail, because the job itself
  // throws. An exception for lack of memory comes back as E_OUTOFMEMORY and the other one as
  // E_FAIL.
  struct Case {
    const char* name;
    std::function<HRESULT(ID3D11DeviceContext*)> record;
    SoftwareDevice::Call failing;
    HRESULT expected;
  };
  const Case cases[] = {
      {"throwing job", [](ID3D11DeviceContext*) -> HRESULT { throw std::runtime_error("job"); },
       SoftwareDevice::Call::Count, E_FAIL},
      {"out of memory", [](ID3D11DeviceContext*) -> HRESULT { throw std::bad_alloc(); }, SoftwareDevice::Call::Count,
       E_OUTOFMEMORY},
      {"no context", [](ID3D11DeviceContext*) { return S_OK; }, SoftwareDevice::Call::CreateDeferredContext,
       E_OUTOFMEMORY},
      {"no command list", [](ID3D11DeviceContext*) { return S_OK; }, SoftwareDevice::Call::FinishCommandList,
       E_OUTOFMEMORY},
  };
  for (const auto& c : cases) {
    // Every case gets a fresh system, so no context pooled by an earlier case can spare the
    // CreateDeferredContext call that has to fail.
    RenderSystem* system = Start();
    ASSERT_NE(system, nullptr);
    auto scene = AddScene(1.0f, [&](RenderSystem& s) {
      s.LaunchJob(c.record);
      return S_OK;
    });
    if (c.failing != SoftwareDevice::Call::Count) SoftwareDevice::FailCall(c.failing, 1, E_OUTOFMEMORY);
    // Compared as a difference, so presents logged by earlier cases do not matter.
    const std::size_t presents = Presents();
    EXPECT_EQ(system->RenderFrame(), c.expected) << c.name;
    EXPECT_EQ(Presents(), presents) << c.name;
    // An armed failure that was not used up would otherwise hit the next case.
    SoftwareDevice::ClearFailures();
    system->RemoveScene(scene.Get());
    Stop();
  }
}

TEST_F(RendererTest, ABreakFollowsAFailedCommandListOnlyUnderADebugger) {
  class Debugged : public ShellProvider {
   public:
    bool IsDebuggerPresent() override { return true; }
  };
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  // A scene without a script still gets its depth-clear job, whose command list is the one that
  // fails.
  auto scene = AddScene(1.0f, nullptr);
  SoftwareDevice::FailCall(SoftwareDevice::Call::FinishCommandList, 1, E_OUTOFMEMORY);
  EXPECT_EQ(system->RenderFrame(), E_OUTOFMEMORY);
  EXPECT_EQ(Breaks(), 0);
  // The provider is swapped after the start and put back right after the frame, so only this one
  // frame sees a debugger. The same failure before it returned the same result without a break.
  auto old = SetShellProvider(std::make_shared<Debugged>());
  SoftwareDevice::FailCall(SoftwareDevice::Call::FinishCommandList, 1, E_OUTOFMEMORY);
  EXPECT_EQ(system->RenderFrame(), E_OUTOFMEMORY);
  SetShellProvider(old);
  EXPECT_EQ(Breaks(), 1);
}

TEST_F(RendererTest, ContextsAreReusedThroughThePool) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  // The marker job and the scene's depth clear make two jobs a frame, ten over the five frames.
  auto scene = AddScene(1.0f, [](RenderSystem& s) { return LaunchMarker(s, 0.5f); });
  for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(system->RenderFrame(), S_OK);
  // Two jobs a frame never need more than two contexts.
  EXPECT_LE(SoftwareDevice::CallCount(SoftwareDevice::Call::CreateDeferredContext), 2u);
  // One context can be enough when the first job returns it before the second asks, so the exact
  // number is left open.
  EXPECT_GE(SoftwareDevice::CallCount(SoftwareDevice::Call::CreateDeferredContext), 1u);
}

TEST_F(RendererTest, JobsDrawWithTheBoundTargets) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  auto scene = AddScene(1.0f, [](RenderSystem& s) {
    s.LaunchJob([&s](ID3D11DeviceContext* context) {
      // Clearing the state first ensures that the targets, blend state and depth state seen in the
      // log come from BindTargets. Viewport and topology are set by the job itself.
      context->ClearState();
      const D3D11_VIEWPORT viewport{0, 0, 1280, 720, 0, 1};
      context->RSSetViewports(1, &viewport);
      context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
      s.BindTargets(context);
      context->Draw(3, 0);
      return S_OK;
    });
    return S_OK;
  });
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  const auto draws = LogOf(LogKind::Draw);
  ASSERT_EQ(draws.size(), 1u);
  const auto& draw = draws[0];
  EXPECT_TRUE(draw.fromCommandList);
  EXPECT_EQ(draw.blendState, system->DefaultBlendState());
  EXPECT_EQ(draw.sampleMask, 0x00FFFFFFu);
  EXPECT_EQ(draw.stencilRef, 1u);
  EXPECT_NE(draw.depthStencilState, nullptr);
  EXPECT_EQ(draw.depthStencilView, system->DepthStencilView());
  ASSERT_EQ(draw.renderTargets.size(), 1u);
  EXPECT_EQ(draw.renderTargets[0], system->BackBufferView());
  // The draw was made without setting any shader, so whatever the device reported about it is
  // dropped here.
  SoftwareDevice::ClearMessages();
}

TEST_F(RendererTest, OccludedFramesOnlyTestUntilTheWindowIsBack) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  std::vector<DWORD> sleeps;
  // Sleeps are recorded instead of waited for, which keeps the test fast and lets it check their
  // length.
  SetSleepHandler([&](DWORD ms) { sleeps.push_back(ms); });
  // The first result answers a real present, the later ones answer the test presents of the
  // following frames.
  SoftwareDevice::ScriptPresentResults({DXGI_STATUS_OCCLUDED, DXGI_STATUS_OCCLUDED, S_OK});
  const UINT64 fixes = system->FixCount();

  testing::internal::CaptureStdout();
  EXPECT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Frame is occluded\n");
  EXPECT_TRUE(system->IsOccluded());
  // The sleep comes with the frame that discovers the occlusion. The list is still this one entry
  // at the end, so the later frames add no sleep.
  EXPECT_EQ(sleeps, std::vector<DWORD>{10});

  // Still occluded: a test present and nothing drawn.
  SoftwareDevice::ClearFrameLog();
  testing::internal::CaptureStdout();
  EXPECT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  auto log = SoftwareDevice::FrameLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].presentFlags, DXGI_PRESENT_TEST);
  EXPECT_EQ(log[0].syncInterval, 0u);
  // A resize while occluded waits.
  system->OnResize(640, 480);
  // The width is still the one from before, since the request for 640 x 480 does not touch the
  // buffers of a hidden window.
  EXPECT_EQ(system->ClientWidth(), 1280u);

  // Back: the buffers are rebuilt and the frame is drawn.
  SoftwareDevice::ClearFrameLog();
  testing::internal::CaptureStdout();
  EXPECT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Frame is back\n");
  EXPECT_FALSE(system->IsOccluded());
  // One rebuild covers the return to view, and that same frame is drawn and presented rather than
  // waiting for the next one.
  EXPECT_EQ(system->FixCount(), fixes + 1);
  EXPECT_EQ(LogOf(LogKind::ClearRenderTarget).size(), 1u);
  EXPECT_EQ(Presents(), 1u);
  EXPECT_EQ(sleeps, std::vector<DWORD>{10});
  // The handler refers to a local vector, so it must be removed before the test returns.
  SetSleepHandler(nullptr);
}

TEST_F(RendererTest, ModeChangesRebuildAndPresentFailuresReturn) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const UINT64 fixes = system->FixCount();
  SoftwareDevice::ScriptPresentResults({DXGI_STATUS_MODE_CHANGED});
  // A mode change is a success code: the frame returns S_OK and the buffers are rebuilt once.
  EXPECT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(system->FixCount(), fixes + 1);

  const int reports = Reports();
  SoftwareDevice::FailCall(SoftwareDevice::Call::GetFullscreenState, 1, DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(system->RenderFrame(), DXGI_ERROR_INVALID_CALL);
  SoftwareDevice::ScriptPresentResults({DXGI_ERROR_DEVICE_HUNG});
  EXPECT_EQ(system->RenderFrame(), DXGI_ERROR_DEVICE_HUNG);
  // The failed state query and the failed present are each reported once and returned unchanged.
  EXPECT_EQ(Reports(), reports + 2);
}

TEST_F(RendererTest, TheFullScreenKeyIsSeenByTheNextFrame) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ASSERT_TRUE(SoftwareDevice::PressFullscreenKey(system->Window()));
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  // The key press alone does not update the system's flag; the frame reads the state from the swap
  // chain, and its present already uses the full-screen interval.
  EXPECT_TRUE(system->IsFullscreen());
  const auto presents = LogOf(LogKind::Present);
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].syncInterval, 1u);
}

}  // namespace
}  // namespace renderertest

namespace renderertest {
namespace {

TEST_F(RendererTest, ListsExecuteInsideTheDirect2DLock) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ASSERT_NE(system->D2DLock(), nullptr);
  EXPECT_TRUE(system->D2DLock()->GetMultithreadProtected());
  auto scene = AddScene(1.0f, nullptr);
  std::atomic<bool> held{false}, released{false};
  // The flag is set before the lock is left, so whoever enters the lock afterwards must see it as
  // true. A frame that ignored the lock would finish well within the 80 ms and find it false.
  std::thread drawer([&] {
    system->D2DLock()->Enter();
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    released = true;
    system->D2DLock()->Leave();
  });
  while (!held) std::this_thread::yield();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  // The depth clear's list waited for the other thread's Direct2D work.
  EXPECT_TRUE(released.load());
  drawer.join();
}

TEST_F(RendererTest, TheTextFactoryIsTheSharedOne) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ComPtr<IDWriteFactory> text;
  ASSERT_EQ(system->GetTextFactory(text.GetAddressOf()), S_OK);
  ASSERT_NE(text, nullptr);
  ComPtr<IUnknown> shared;
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<IDWriteFactory>(), shared.GetAddressOf()), S_OK);
  // DirectWrite hands out one shared factory per process, so a second request yields the same
  // pointer the system holds.
  EXPECT_EQ(static_cast<IUnknown*>(text.Get()), shared.Get());
  ASSERT_NE(system->D2DFactory(), nullptr);
}

}  // namespace
}  // namespace renderertest
