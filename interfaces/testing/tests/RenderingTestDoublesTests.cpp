/*
 * Drives the TestRenderSystem double and the objects it creates through the interfaces a caller of
 * the renderer uses, then reads what they recorded through test-only access such as Log, ObjectsOf
 * and Find. Each test builds its own system on the stack, so labels like Scene#1 and handle
 * numbers start afresh. Reference counts tie the objects together: a scene counts the system and
 * what it holds, so ReferenceProblems can come back empty only once a test's own pointers are gone
 * or cleared. CountingEffect turns the direction round: there the scene calls into test code.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "RenderingTest/TestRenderSystem.h"
#include "win32/ComPtr.h"

namespace {

using namespace RenderingTest;
using Rendering::Float4x3;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Four rows of three: the first three are the axes and the fourth is the translation, so m[3][1]
// is the y offset.
const Float4x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
// In the member order of D3D11_VIEWPORT: left, top, width, height, minimum and maximum depth.
const float kViewport[6] = {0, 0, 640, 480, 0, 1};

// The cast relies on D3D11_VIEWPORT being six floats in a row, so the array must keep that count
// and order.
const D3D11_VIEWPORT* Viewport6() { return reinterpret_cast<const D3D11_VIEWPORT*>(kViewport); }

// The length is passed apart from the text, so no terminator is needed. EXPECT is used because
// ASSERT cannot return from a function with a result. In a call like LoadModel(Asset(...).Get(),
// ...) the temporary pointer lives until the whole expression ends, which keeps the asset alive
// during the load.
ComPtr<Rendering::IAsset> Asset(TestRenderSystem& rs, const std::string& uri) {
  ComPtr<Rendering::IAsset> asset;
  EXPECT_EQ(rs.CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()), S_OK) << uri;
  return asset;
}

// The inner block matters: its ComPtrs must be gone before the problems are read, while the system
// itself has to outlive them. Locals go in reverse order, so the light and camera pointers are
// released before the scene's.
TEST(TestRenderSystem, BalancedReferencesLeaveNoProblems) {
  TestRenderSystem rs;
  {
    ComPtr<Rendering::IScene> scene;
    ASSERT_EQ(rs.CreateScene(scene.GetAddressOf()), S_OK);
    ComPtr<Rendering::ICamera> camera;
    ASSERT_EQ(rs.CreateCamera(Viewport6(), &kIdentity, true, 1.0f, 0.1f, 100.0f, camera.GetAddressOf()), S_OK);
    ComPtr<Rendering::ILight> light;
    ASSERT_EQ(rs.CreateLight(light.GetAddressOf()), S_OK);
    SceneHandle cameraHandle = 0, lightHandle = 0;
    ASSERT_EQ(scene->AddCamera(camera.Get(), &cameraHandle), S_OK);
    ASSERT_EQ(scene->AddLight(light.Get(), &lightHandle), S_OK);
    ASSERT_EQ(rs.AddScene(scene.Get(), 1.0f), S_OK);
    // The scene counts what it holds, and the scene and the camera count the system.
    EXPECT_EQ(rs.ObjectsOf<TestLight>()[0]->RefCount(), 2u);
    // The test's own reference, one from the scene and one from the camera make 3.
    EXPECT_EQ(rs.RefCount(), 3u);
    EXPECT_EQ(scene->RemoveObject(lightHandle), S_OK);
    EXPECT_EQ(rs.RemoveScene(scene.Get()), S_OK);
  }  // the scene's last release lets go of the camera it still holds
  EXPECT_THAT(rs.ReferenceProblems(), IsEmpty());
  // Destroyed objects stay in the system's list, so their labels and counters can still be read
  // here.
  for (TestObject* object : rs.Objects()) EXPECT_TRUE(object->Destroyed()) << object->Label();
  // Equal totals on a destroyed scene mean that the reference it was created with is counted among
  // the AddRef calls.
  EXPECT_EQ(rs.ObjectsOf<TestScene>()[0]->AddRefCalls(), rs.ObjectsOf<TestScene>()[0]->ReleaseCalls());
}

// Raw pointers are used for the texture and the lines so that the test alone decides how often
// each is released; a ComPtr would add a Release of its own.
TEST(TestRenderSystem, NamesLeaksAndOverReleases) {
  TestRenderSystem rs;
  auto asset = Asset(rs, "assets:/Textures/a.png");
  Rendering::ITexture2D* texture = nullptr;
  ASSERT_EQ(rs.LoadTexture(asset.Get(), &texture), S_OK);
  asset = nullptr;
  Rendering::IDebugLines* lines = nullptr;
  ASSERT_EQ(rs.CreateDebugLines(&lines), S_OK);
  lines->Release();
  lines->Release();  // one too many
  rs.AddRef();       // never released
  // The system comes first, then the objects. The texture still has its creation reference, the
  // lines went one below zero, and the asset is not listed because its ComPtr was cleared.
  EXPECT_THAT(rs.ReferenceProblems(), ElementsAre("RenderSystem: 2 references (1 expected: the test's own)",
                                                  "Texture(assets:/Textures/a.png): 1 references left",
                                                  "DebugLines#1: released too often or used after its last release"));
  // Gives back the two references held on purpose, so the test ends with the texture and the
  // system balanced.
  texture->Release();
  rs.Release();
}

// The log holds one text per call, made of the object's label, the method and its arguments.
// Output pointers appear as "out", objects as their label and matrices row by row.
TEST(TestRenderSystem, RecordsEveryCallWithItsArgumentsInOrder) {
  TestRenderSystem rs;
  ComPtr<Rendering::IScene> scene;
  ASSERT_EQ(rs.CreateScene(scene.GetAddressOf()), S_OK);
  ComPtr<Rendering::IDebugLines> lines;
  ASSERT_EQ(rs.CreateDebugLines(lines.GetAddressOf()), S_OK);
  SceneHandle handle = 0;
  const Float4x3 moved{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6.5f, -7}}};
  ASSERT_EQ(scene->AddDebugLines(lines.Get(), &kIdentity, &handle), S_OK);
  const Rendering::Float4 tint{1, 0.5f, 0, 1};
  EXPECT_EQ(scene->SetTransform(handle, &moved), S_OK);
  // Debug lines have no sprite tint, so the call is refused, yet it still appears in the log
  // below.
  EXPECT_EQ(scene->SetSpriteTint(handle, &tint), E_INVALIDARG);
  scene->SetHidden(true);
  rs.ConfirmPrompt(u"Quit?", u"Yes", u"No");

  EXPECT_THAT(rs.Calls(),
              ElementsAre("RenderSystem.CreateScene(out)", "RenderSystem.CreateDebugLines(out)",
                          "Scene#1.AddDebugLines(DebugLines#1, [(1, 0, 0), (0, 1, 0), (0, 0, 1), (0, 0, 0)], out)",
                          "Scene#1.SetTransform(0x10000000A, [(1, 0, 0), (0, 1, 0), (0, 0, 1), (5, 6.5, -7)])",
                          "Scene#1.SetSpriteTint(0x10000000A, (1, 0.5, 0, 1))", "Scene#1.SetHidden(true)",
                          "RenderSystem.ConfirmPrompt(\"Quit?\", \"Yes\", \"No\")"));
  // Counts the scene's own calls: AddDebugLines, SetTransform, SetSpriteTint and SetHidden.
  // CreateScene belongs to the system's label.
  EXPECT_EQ(rs.Log().TextsOf("Scene#1").size(), 4u);
  EXPECT_EQ(rs.Log().Count("SetTransform"), 1u);
  // The entry shows the state behind the handle: SetTransform replaced the identity given to
  // AddDebugLines.
  const SceneEntry* entry = rs.ObjectsOf<TestScene>()[0]->Find(handle);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->world.m[3][1], 6.5f);
  EXPECT_EQ(entry->testObject, rs.ObjectsOf<TestDebugLines>()[0]);
}

TEST(TestRenderSystem, ScriptedResultsReplaceTheNextCalls) {
  TestRenderSystem rs;
  // The 2 is the number of calls to replace: the first two CreateScene calls fail and the third
  // runs normally.
  rs.FailNext("CreateScene", E_OUTOFMEMORY, 2);
  ComPtr<Rendering::IScene> scene;
  EXPECT_EQ(rs.CreateScene(scene.GetAddressOf()), E_OUTOFMEMORY);
  EXPECT_EQ(rs.CreateScene(scene.GetAddressOf()), E_OUTOFMEMORY);
  EXPECT_EQ(scene, nullptr);
  EXPECT_EQ(rs.CreateScene(scene.GetAddressOf()), S_OK);
  // Replaced calls are logged but create nothing, hence three calls and one scene.
  EXPECT_EQ(rs.Log().Count("CreateScene"), 3u);
  EXPECT_EQ(rs.ObjectsOf<TestScene>().size(), 1u);
}

// The steps share one scene and build on each other: the handle numbers and the removal results
// depend on what was added and removed before, so a new step in the middle can change the values
// expected later.
TEST(TestScene, HandlesAndResultsFollowTheSceneRules) {
  TestRenderSystem rs;
  ComPtr<Rendering::IScene> scene;
  ASSERT_EQ(rs.CreateScene(scene.GetAddressOf()), S_OK);
  ComPtr<Rendering::ICamera> camera;
  ASSERT_EQ(rs.CreateCamera(Viewport6(), &kIdentity, true, 1.0f, 0.1f, 100.0f, camera.GetAddressOf()), S_OK);
  ComPtr<Rendering::ILight> light;
  ComPtr<Rendering::IParticleSystem> particles;
  ASSERT_EQ(rs.CreateLight(light.GetAddressOf()), S_OK);
  ASSERT_EQ(rs.CreateParticleSystem(particles.GetAddressOf()), S_OK);

  SceneHandle cameraHandle = 0, lightHandle = 0, particleHandle = 0;
  ASSERT_EQ(scene->AddCamera(camera.Get(), &cameraHandle), S_OK);
  ASSERT_EQ(scene->AddLight(light.Get(), &lightHandle), S_OK);
  ASSERT_EQ(scene->AddParticleSystem(particles.Get(), &particleHandle), S_OK);
  // The low 32 bits of a handle are the kind and the high 32 bits a running number. 0x100000001 is
  // kind 1, number 1; the light's 0x20000000C is kind 12, number 2. The particle system may also
  // have number 2 because its kind, 11, differs.
  EXPECT_EQ(cameraHandle, 0x100000001u);
  EXPECT_EQ(lightHandle, 0x20000000Cu);
  EXPECT_EQ(particleHandle, 0x20000000Bu);  // particle systems count on their own, from 2

  Float4x3 world{};
  // Both objects are in the scene at this point, so E_NOTIMPL speaks of the kind, which has no
  // transform here, and not of an absent entry.
  EXPECT_EQ(scene->GetTransform(lightHandle, &world), E_NOTIMPL);
  EXPECT_EQ(scene->SetTransform(particleHandle, &kIdentity), E_NOTIMPL);
  const Float4x3 placed{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}};
  EXPECT_EQ(scene->SetTransform(cameraHandle, &placed), S_OK);
  // Moving the camera through its scene handle reaches the camera object itself: its look-at
  // matrix now carries the translation (1, 2, 3).
  ASSERT_EQ(camera->GetLookAt(&world), S_OK);
  EXPECT_EQ(world.m[3][2], 3.0f);

  ComPtr<Rendering::ICamera> listed;
  EXPECT_EQ(scene->EnumCameras(0, listed.GetAddressOf()), S_OK);
  EXPECT_EQ(listed, camera);
  // With one camera, index 1 is the end of the list and gives S_FALSE, while index 2 lies beyond
  // the end and is an error. ReleaseAndGetAddressOf first gives back the reference from the
  // previous call.
  EXPECT_EQ(scene->EnumCameras(1, listed.ReleaseAndGetAddressOf()), S_FALSE);
  EXPECT_EQ(scene->EnumCameras(2, listed.ReleaseAndGetAddressOf()), E_INVALIDARG);

  // The rows run in order on the same scene, so a repeated handle meets the object already
  // removed. The last two rows have kinds 0 and 3, which RemoveObject does not support.
  const struct {
    SceneHandle handle;
    HRESULT result;
  } removals[] = {
      {lightHandle, S_OK},
      {lightHandle, S_OK},  // absent lights, sprites, models ... are no error
      {MakeSceneHandle(SceneObjectKind::Sprite, 99), S_OK},
      {cameraHandle, S_OK},
      {cameraHandle, E_NOT_FOUND},  // an absent camera is
      {0, E_NOTIMPL},
      {MakeSceneHandle(static_cast<SceneObjectKind>(3), 1), E_NOTIMPL},
  };
  for (const auto& removal : removals)
    EXPECT_EQ(scene->RemoveObject(removal.handle), removal.result) << Text::Hex(removal.handle);

  ComPtr<Rendering::IModel> model;
  ASSERT_EQ(rs.LoadModel(Asset(rs, "special:UnitCube").Get(), model.GetAddressOf()), S_OK);
  ComPtr<Rendering::IStaticModel> cube;
  ASSERT_EQ(model.As(&cube), S_OK);
  SceneHandle cubeHandle = 0;
  // A null transform is refused and uses up no number: the next add gets number 3, right after
  // camera 1 and light 2. Those two have been removed by now, so numbers of removed objects are
  // not given out again.
  EXPECT_EQ(scene->AddSceneryModel(cube.Get(), nullptr, &cubeHandle), E_INVALIDARG);
  EXPECT_EQ(scene->AddDynamicModel(cube.Get(), &kIdentity, &cubeHandle), S_OK);
  EXPECT_EQ(cubeHandle, 0x300000007u);
  const Rendering::Float4 white{1, 1, 1, 1};
  EXPECT_EQ(scene->SetModelOverride(cubeHandle, &white, 0.5f), S_OK);
  // Adding 1 to the high half keeps the kind and names number 4, which was never given out.
  EXPECT_EQ(scene->SetModelOverride(cubeHandle + (UINT64{1} << 32), &white, 0.5f), E_NOT_FOUND);
  // The light is no longer in the scene, yet the answer is E_NOTIMPL rather than E_NOT_FOUND: the
  // kind is checked before the entry is looked up.
  EXPECT_EQ(scene->SetModelOverride(lightHandle, &white, 0.5f), E_NOTIMPL);
  EXPECT_EQ(static_cast<TestScene*>(scene.Get())->Find(cubeHandle)->overrideStrength, 0.5f);
}

// Registration order is calling order, and a handler that returns true ends the dispatch. Message
// 0 on registration means every message.
TEST(TestRenderSystem, WindowHandlersRunInOrderAndCleanUpOnce) {
  TestRenderSystem rs;
  struct Context {
    std::vector<std::string> seen;
    int cleanups = 0;
    bool handle = false;
  } specific, every;
  // The plus sign turns the lambda into a plain function pointer, which works because it captures
  // nothing; its state comes in through the context. The result is written only when the message
  // is handled.
  auto handler = +[](void* context, const WindowMessage*, LRESULT* result) {
    auto* c = static_cast<Context*>(context);
    c->seen.push_back(c->handle ? "handled" : "passed");
    if (c->handle) *result = 42;
    return c->handle;
  };
  auto cleanup = +[](void* context) { ++static_cast<Context*>(context)->cleanups; };

  UINT64 handles[3] = {};
  ASSERT_EQ(rs.AddWindowHandler(5, handler, &specific, cleanup, &handles[0]), S_OK);
  ASSERT_EQ(rs.AddWindowHandler(0, handler, &every, cleanup, &handles[1]), S_OK);
  // This handler would dereference its null context, so the test must not dispatch message 7. It
  // is there for its handle and its removal.
  ASSERT_EQ(rs.AddWindowHandler(7, handler, nullptr, nullptr, &handles[2]), S_OK);
  EXPECT_THAT(handles, ElementsAre(0u, 1u, 2u));
  // The refused registration uses up no handle: the next successful one, at the end of the test,
  // gets 3.
  EXPECT_EQ(rs.AddWindowHandler(5, handler, nullptr, nullptr, nullptr), E_POINTER);

  LRESULT result = 0;
  EXPECT_FALSE(rs.DispatchWindowMessage(5, nullptr, &result));  // both passed
  specific.handle = true;
  EXPECT_TRUE(rs.DispatchWindowMessage(5, nullptr, &result));  // hidden from the every-message handler
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(rs.DispatchWindowMessage(16, nullptr, &result));  // only the every-message handler
  EXPECT_THAT(specific.seen, ElementsAre("passed", "handled"));
  EXPECT_THAT(every.seen, ElementsAre("passed", "passed"));

  EXPECT_EQ(rs.RemoveWindowHandler(handles[0]), S_OK);
  EXPECT_EQ(rs.RemoveWindowHandler(handles[0]), S_FALSE);
  // Checked after the second removal as well: the S_FALSE call must not run the clean-up again.
  EXPECT_EQ(specific.cleanups, 1);
  EXPECT_EQ(rs.RemoveWindowHandler(handles[2]), S_OK);  // no context: no clean-up
  EXPECT_EQ(rs.WindowHandlerCount(), 1u);
  UINT64 next = 0;
  ASSERT_EQ(rs.AddWindowHandler(5, handler, &specific, cleanup, &next), S_OK);
  EXPECT_EQ(next, 3u);  // handles are never reused
}

TEST(TestRenderSystem, PumpRunsItsActionAndReturnsTheScriptedQuit) {
  TestRenderSystem rs;
  int closes = 0;
  UINT64 handle = 0;
  // The handler counts its calls and returns true each time, as the counter is above zero after
  // the increment. It leaves the result alone, so the pump action may pass null for it.
  ASSERT_EQ(rs.AddWindowHandler(
                16, +[](void* context, const WindowMessage*, LRESULT*) { return ++*static_cast<int*>(context) > 0; },
                &closes, nullptr, &handle),
            S_OK);
  rs.OnPump([](TestRenderSystem& system) { system.DispatchWindowMessage(16, nullptr, nullptr); });
  rs.QueuePumpResult(false);
  rs.QueuePumpResult(true);
  // Queued results are used up first in, first out; after that the quit flag decides.
  EXPECT_FALSE(rs.PumpMessages());
  EXPECT_TRUE(rs.PumpMessages());
  EXPECT_FALSE(rs.PumpMessages());  // the queue is used up: the quit flag
  rs.SetQuit(true);
  EXPECT_TRUE(rs.PumpMessages());
  // The action ran on each of the four pumps, whether the result came from the queue or from the
  // flag.
  EXPECT_EQ(closes, 4);
}

TEST(TestRenderSystem, AssetsTexturesAndModelsByUri) {
  TestRenderSystem rs;
  Rendering::IAsset* bad = nullptr;
  EXPECT_EQ(rs.CreateAsset(9, "no scheme", &bad), E_INVALIDARG);
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(rs.CreateAsset(3, nullptr, &bad), E_POINTER);

  // The URI text is cut at the given length; GetPath cuts at the capacity.
  ComPtr<Rendering::IAsset> asset;
  ASSERT_EQ(rs.CreateAsset(13, "assets:/a.pngXYZ", asset.GetAddressOf()), S_OK);
  // The reported length is the number of bytes written. At capacity 14 the 13 characters and the
  // terminator fit; at 13 the terminator is dropped, so the buffer is not a C string. The length
  // given to std::string keeps the trailing zero byte in the expected value.
  const struct {
    UINT32 capacity;
    std::string copied;  // what arrives in the buffer, terminator included when it fits
  } paths[] = {{100, std::string("assets:/a.png\0", 14)},
               {14, std::string("assets:/a.png\0", 14)},
               {13, "assets:/a.png"},
               {6, "assets"},
               {0, ""}};
  for (const auto& path : paths) {
    // Larger than the longest copy of 14 bytes, so buffer[length] below is always inside it. The
    // capacity of 100 overstates the buffer and relies on the path being short.
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    UINT32 length = 99;
    ASSERT_EQ(asset->GetPath(path.capacity, buffer, &length), S_OK);
    EXPECT_EQ(std::string(buffer, length), path.copied) << path.capacity;
    EXPECT_EQ(buffer[length], '#') << path.capacity;  // nothing written past it
  }
  // Without a buffer the call answers with the size needed, 13 characters plus the terminator.
  // With a buffer and capacity 0, as in the table, it reports 0.
  UINT32 needed = 0;
  EXPECT_EQ(asset->GetPath(0, nullptr, &needed), S_OK);
  EXPECT_EQ(needed, 14u);

  rs.SetTextureSize("assets:/a.png", {256, 128});
  ComPtr<Rendering::ITexture2D> first, second;
  ASSERT_EQ(rs.LoadTexture(asset.Get(), first.GetAddressOf()), S_OK);
  ASSERT_EQ(rs.LoadTexture(Asset(rs, "assets:/a.png").Get(), second.GetAddressOf()), S_OK);
  // Two assets with the same URI lead to one shared texture for as long as it is alive.
  EXPECT_EQ(first, second);
  Rendering::PixelSize size{};
  ASSERT_EQ(first->GetSize(&size), S_OK);
  EXPECT_EQ(size.width, 256u);
  EXPECT_EQ(static_cast<TestTexture*>(first.Get())->Uri(), "assets:/a.png");
  // Both pointers have to go, since either one would keep the shared texture alive. The next load
  // then makes a second object, and the count of 2 includes the destroyed one.
  first = nullptr;
  second = nullptr;
  ASSERT_EQ(rs.LoadTexture(asset.Get(), first.GetAddressOf()), S_OK);
  EXPECT_EQ(rs.ObjectsOf<TestTexture>().size(), 2u);  // the released one was dropped

  rs.DefineSkinnedModel("assets:/Models/Hero.bin", 5, {{"default", 3.0f}, {"Run", 2.0f}});
  ComPtr<Rendering::IModel> heroA, heroB, missing;
  ASSERT_EQ(rs.LoadModel(Asset(rs, "assets:/Models/Hero.bin").Get(), heroA.GetAddressOf()), S_OK);
  ASSERT_EQ(rs.LoadModel(Asset(rs, "assets:/Models/Hero.bin").Get(), heroB.GetAddressOf()), S_OK);
  EXPECT_NE(heroA, heroB);  // skinned models are new every time
  ComPtr<Rendering::ISkinnedModel> hero;
  ASSERT_EQ(heroA.As(&hero), S_OK);
  // The clip "default" plays without being selected. A step of 0.1 moves it by 1.5, and reaching
  // the full length of 3 wraps it and gives S_FALSE.
  EXPECT_EQ(hero->Advance(0.1f), S_OK);     // 1.5 of 3
  EXPECT_EQ(hero->Advance(0.1f), S_FALSE);  // 3.0 wraps to 0
  // A failed SetAnimation does not keep the old clip: afterwards nothing is playing and Advance
  // has no valid state.
  EXPECT_EQ(hero->SetAnimation("Jump"), E_NOT_FOUND);
  EXPECT_EQ(hero->Advance(0.1f), E_NOT_VALID_STATE);

  // An unknown special name fails with Win32 error 2, file not found.
  EXPECT_EQ(rs.LoadModel(Asset(rs, "special:Cube").Get(), missing.GetAddressOf()), HRESULT_FROM_WIN32(2));
  rs.SetLoadResult("assets:/broken.bin", E_NOT_VALID_STATE);
  EXPECT_EQ(rs.LoadModel(Asset(rs, "assets:/broken.bin").Get(), missing.GetAddressOf()), E_NOT_VALID_STATE);
  EXPECT_EQ(rs.LoadModel(asset.Get(), nullptr), E_INVALIDARG);
}

// Scene a enters with key 2 and b with key 1, so b comes first until SetSceneOrder gives it key 5.
// The refused second add must leave a at its key 2.
TEST(TestRenderSystem, SceneListKeepsKeyOrder) {
  TestRenderSystem rs;
  ComPtr<Rendering::IScene> a, b, c;
  ASSERT_EQ(rs.CreateScene(a.GetAddressOf()), S_OK);
  ASSERT_EQ(rs.CreateScene(b.GetAddressOf()), S_OK);
  ASSERT_EQ(rs.CreateScene(c.GetAddressOf()), S_OK);
  EXPECT_EQ(rs.RemoveScene(a.Get()), E_NOT_FOUND);
  EXPECT_EQ(rs.AddScene(a.Get(), 2.0f), S_OK);
  EXPECT_EQ(rs.AddScene(a.Get(), 3.0f), E_INVALIDARG);
  EXPECT_EQ(rs.AddScene(b.Get(), 1.0f), S_OK);
  EXPECT_EQ(rs.AddScene(nullptr, 1.0f), E_INVALIDARG);
  EXPECT_EQ(rs.SetSceneOrder(c.Get(), 0.0f), E_NOT_FOUND);
  EXPECT_EQ(rs.SetSceneOrder(b.Get(), 5.0f), S_OK);
  std::vector<std::string> order;
  for (const auto& [key, scene] : rs.SceneList()) order.push_back(scene->Label());
  EXPECT_THAT(order, ElementsAre("Scene#1", "Scene#2"));
  EXPECT_EQ(rs.RemoveScene(a.Get()), S_OK);
  EXPECT_EQ(rs.RemoveScene(b.Get()), S_OK);
}

// The engine's side of a render effect, counting what the scene does with it.
class CountingEffect final : public Rendering::IRenderEffect {
 public:
  // Offers no other interface, and clears the output as COM requires on failure.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Does not delete at zero, because the effect lives on the test's stack. The count starts at 1
  // for the test itself, so a return to 1 shows that the scene gave back what it took.
  ULONG Release() override { return --refs; }
  // Keeps the arguments of the latest call only; earlier ones are overwritten, while the counter
  // goes on.
  HRESULT Initialize(ID3D11Device* device, Rendering::IShaderLoader* loader, UINT_PTR value) override {
    ++initialized;
    seenDevice = device;
    seenLoader = loader;
    seenValue = value;
    return S_OK;
  }
  HRESULT Apply(ID3D11DeviceContext*) override {
    ++applied;
    return S_OK;
  }
  HRESULT Remove(ID3D11DeviceContext*) override {
    ++removed;
    return S_OK;
  }

  ULONG refs = 1;
  int initialized = 0, applied = 0, removed = 0;
  ID3D11Device* seenDevice = nullptr;
  Rendering::IShaderLoader* seenLoader = nullptr;
  UINT_PTR seenValue = 0;
};

TEST(TestScene, EffectsAreInitialisedWithDeviceAndLoaderAndCounted) {
  TestRenderSystem rs;
  // No device stands behind this address. It is only compared, and nothing may call through it.
  auto* device = reinterpret_cast<ID3D11Device*>(0x1000);
  rs.SetDevice(device);
  // Declared outside the block so that it outlives the scene, which releases it on its way out.
  CountingEffect effect;
  {
    ComPtr<Rendering::IScene> scene;
    ASSERT_EQ(rs.CreateScene(scene.GetAddressOf()), S_OK);
    ComPtr<Rendering::IModel> model, skinned;
    ASSERT_EQ(rs.LoadModel(Asset(rs, "special:WaveQuad").Get(), model.GetAddressOf()), S_OK);
    rs.DefineSkinnedModel("assets:/s.bin", 2, {{"default", 1.0f}});
    ASSERT_EQ(rs.LoadModel(Asset(rs, "assets:/s.bin").Get(), skinned.GetAddressOf()), S_OK);
    ComPtr<Rendering::IStaticModel> quad;
    ComPtr<Rendering::ISkinnedModel> body;
    ASSERT_EQ(model.As(&quad), S_OK);
    ASSERT_EQ(skinned.As(&body), S_OK);
    SceneHandle water = 0, person = 0;
    ASSERT_EQ(scene->AddTranslucentModel(quad.Get(), &kIdentity, &water), S_OK);
    ASSERT_EQ(scene->AddSkinnedModel(body.Get(), &kIdentity, &person), S_OK);

    // The skinned model refuses the effect after Initialize has already run, and keeps no
    // reference. So two initialisations leave 2 references, the test's and the water's, and the
    // last value seen is 9.
    EXPECT_EQ(scene->SetModelEffect(person, &effect, 7), E_NOTIMPL);  // initialised all the same
    EXPECT_EQ(scene->SetModelEffect(water, &effect, 9), S_OK);
    EXPECT_EQ(effect.initialized, 2);
    EXPECT_EQ(effect.seenDevice, device);
    ComPtr<Rendering::IShaderLoader> loader;
    ASSERT_EQ(rs.GetShaderLoader(loader.GetAddressOf()), S_OK);
    EXPECT_EQ(effect.seenLoader, loader.Get());
    EXPECT_EQ(effect.seenValue, 9u);
    EXPECT_EQ(effect.refs, 2u);
    // The null context is passed on to the effect, which ignores it. One attached effect gives one
    // Apply and one Remove.
    EXPECT_EQ(static_cast<TestScene*>(scene.Get())->DrawEffects(nullptr), S_OK);
    EXPECT_EQ(effect.applied, 1);
    EXPECT_EQ(effect.removed, 1);
  }
  EXPECT_EQ(effect.refs, 1u);  // the scene's end released it
  EXPECT_THAT(rs.ReferenceProblems(), IsEmpty());
}

TEST(TestRenderSystem, FacetsAnswerAsTheRendererDoes) {
  TestRenderSystem rs;
  ComPtr<Rendering::IRenderSystem> system(&rs);
  ComPtr<Rendering::IAssetCooker> cooker;
  ComPtr<Rendering::IShaderLoader> loader;
  EXPECT_EQ(system.As(&cooker), S_OK);
  // Starts out non-null so that the failed query further down has something to clear.
  void* out = &rs;
  EXPECT_EQ(rs.QueryInterface(uuid_of<IUnknown>(), &out), S_OK);
  EXPECT_EQ(out, static_cast<Rendering::IRenderSystem*>(&rs));
  // Gives back the reference that the successful QueryInterface took.
  rs.Release();
  // No id of its own: the loader is only handed out by GetShaderLoader.
  EXPECT_EQ(rs.QueryInterface(uuid_of<Rendering::IAsset>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(system->GetShaderLoader(loader.GetAddressOf()), S_OK);
  ID3D11GeometryShader* shader = nullptr;
  EXPECT_EQ(loader->LoadGeometryShader(u"./Assets/Shaders/WaterPlaneGS.cso", &shader), S_OK);
  EXPECT_EQ(loader->LoadPixelShader(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(loader->LoadVertexShader(u"x.cso", nullptr, 0, nullptr, nullptr), E_POINTER);
  // The loader's calls are logged under the system's label, refused ones included, and null
  // arguments are written as null.
  EXPECT_EQ(rs.Log().TextsOf("RenderSystem").back(), "RenderSystem.LoadVertexShader(\"x.cso\", null, 0, null, null)");

  ComPtr<Rendering::IModelBuilder> builder;
  ASSERT_EQ(cooker->CreateModelBuilder(builder.GetAddressOf()), S_OK);
  // The double's lists are filled directly; the builder then answers from them, with material
  // indices 0 and 1 valid.
  static_cast<TestModelBuilder*>(builder.Get())->meshes = {"Root/Mesh"};
  static_cast<TestModelBuilder*>(builder.Get())->materials = {"Stone", "Moss"};
  EXPECT_EQ(builder->SetMaterialTexture(0, nullptr), E_INVALIDARG);  // no mesh selected yet
  ASSERT_EQ(builder->SelectMesh(0), S_OK);
  auto stone = Asset(rs, "assets:/stone.png");
  EXPECT_EQ(builder->SetMaterialTexture(1, stone.Get()), S_OK);
  EXPECT_EQ(builder->SetMaterialTexture(2, nullptr), E_INVALIDARG);
  // The caller owns the returned string and frees it. The later call for index 2 gives S_FALSE,
  // and name is not read or freed again after it.
  BSTR name = nullptr;
  EXPECT_EQ(builder->GetMaterialName(1, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Moss");
  SysFreeString(name);
  EXPECT_EQ(builder->GetMaterialName(2, &name), S_FALSE);
  EXPECT_EQ(builder->SetPhysicsMode(Rendering::PHYSICS_MODE_CONVEX), E_NOTIMPL);
  // These pointers would otherwise live until the end of the test and show up as references left.
  builder = nullptr;
  cooker = nullptr;
  loader = nullptr;
  system = nullptr;
  stone = nullptr;
  EXPECT_THAT(rs.ReferenceProblems(), IsEmpty());
}

TEST(TestParticleSystem, EmitCallbackAndItsCleanUp) {
  TestRenderSystem rs;
  struct Gun {
    int cleanups = 0;
  } first, second;
  auto emit = +[](void*, ParticleRecord* record) {
    record->position = {0.15f, 0.45f, 0.4f};
    record->lifetime = 5.0f;
  };
  auto cleanup = +[](void* context) { ++static_cast<Gun*>(context)->cleanups; };
  Rendering::IParticleSystem* particles = nullptr;
  ASSERT_EQ(rs.CreateParticleSystem(&particles), S_OK);
  EXPECT_EQ(particles->SetPhysicsParticles(nullptr), E_INVALIDARG);
  // The rates are stored as whole numbers, cut and not rounded: 2.9 becomes 2 and 5.9 becomes 5.
  EXPECT_EQ(particles->SetSpawnRate(2.9f, 5.9f), S_OK);
  EXPECT_EQ(particles->SetEmitCallback(&first, emit, cleanup), S_OK);
  // Each context is cleaned up once, when its callback is replaced or when the particle system
  // ends.
  EXPECT_EQ(particles->SetEmitCallback(&second, emit, cleanup), S_OK);
  EXPECT_EQ(first.cleanups, 1);  // replaced

  auto* test = static_cast<TestParticleSystem*>(particles);
  // Runs the callback once per record, so the second record is filled like the first.
  const auto records = test->Emit(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].position.y, 0.45f);
  EXPECT_EQ(records[1].lifetime, 5.0f);
  EXPECT_EQ(test->Current().spawnRate[0], 2);
  EXPECT_EQ(test->Current().spawnRate[1], 5);
  particles->Release();
  EXPECT_EQ(second.cleanups, 1);  // at the end of the particle system
  EXPECT_EQ(first.cleanups, 1);
}

}  // namespace
