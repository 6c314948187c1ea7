// The asset cache: one object per key while in use or until the next purge.
#include <atomic>
#include <thread>
#include "ImplWeakRefcounting.h"
#include "RendererTestSupport.h"
#include "WeakCache.h"

namespace renderertest {
namespace {

// Counts CachedModel destructors across the whole file, so a test can tell a forgotten object from
// a destroyed one. It is atomic because a last Release may come from any thread.
std::atomic<int> destroyed{0};

// The smallest model the cache can hold: it has the weak facet and counts its own end, but belongs
// to no render system.
class CachedModel final : public ImplWeakRefcounting<Rendering::IModel> {
 public:
  ~CachedModel() override { ++destroyed; }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    // `out` is cleared before the interface is looked up, so an unknown one leaves null behind.
    // The single AddRef at the end serves both the model pointer and the weak facet.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::IModel>()) {
      *out = static_cast<Rendering::IModel*>(this);
    } else if (riid == uuid_of<Rendering::IWeakReference>()) {
      *out = WeakFacet();
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
};

// A loader as the render system's are: a new object, its weak facet with
// the loader's reference, and the given result.
struct CountingLoader {
  // What the loader will answer: S_OK for a load to be cached, S_FALSE for one that is not, or a
  // failure code.
  HRESULT result = S_OK;
  int calls = 0;
  WeakCache::Loader Get() {
    // The function captures `this`, so the CountingLoader must outlive its use by GetOrLoad.
    return [this](Rendering::IWeakReference** out) {
      ++calls;
      // Fails before a model is created, so failed loads cannot disturb the `destroyed` count.
      if (FAILED(result)) return result;
      auto* model = new CachedModel;
      // This reference holds the model during QueryInterface. Once it is released, the one in
      // `out` keeps the model alive, or, if the query failed, nothing does.
      model->AddRef();
      const HRESULT hr = model->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(out));
      model->Release();
      return FAILED(hr) ? hr : result;
    };
  }
};

// Checks the cache's result against `expected` and returns the model, which is null when the load
// failed.
ComPtr<Rendering::IModel> Load(WeakCache& cache, const std::string& key, CountingLoader& loader,
                               HRESULT expected = S_OK) {
  ComPtr<Rendering::IModel> model;
  EXPECT_EQ(
      cache.GetOrLoad(key, uuid_of<Rendering::IModel>(), reinterpret_cast<void**>(model.GetAddressOf()), loader.Get()),
      expected);
  return model;
}

class WeakCacheTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // The counter is shared by the tests in this file, so it has to start from zero in each of
    // them.
    destroyed = 0;
  }
};

TEST_F(WeakCacheTest, OneObjectPerKeyUntilThePurgeAfterItsLastUser) {
  WeakCache cache;
  CountingLoader loader;
  auto first = Load(cache, "assets:/Models/Crate.bin", loader);
  auto again = Load(cache, "assets:/Models/Crate.bin", loader);
  EXPECT_EQ(first, again);
  EXPECT_EQ(loader.calls, 1);
  // Keys compare byte for byte.
  auto other = Load(cache, "assets:/Models/crate.bin", loader);
  EXPECT_NE(first, other);
  EXPECT_EQ(cache.Size(), 2u);

  // Unused but not yet purged: the same object comes back to life.
  Rendering::IModel* const address = first.Get();
  first = nullptr;
  again = nullptr;
  // Both users are gone, yet the destructor has not run, because an unused object stays with the
  // cache until a purge.
  EXPECT_EQ(destroyed, 0);
  auto revived = Load(cache, "assets:/Models/Crate.bin", loader);
  EXPECT_EQ(revived.Get(), address);
  // The two calls were for Crate.bin and crate.bin; bringing the first back did not run the
  // loader.
  EXPECT_EQ(loader.calls, 2);

  // The purge forgets only what nobody holds.
  revived = nullptr;
  cache.Purge();
  EXPECT_EQ(destroyed, 1);
  // The entry left is crate.bin, which `other` still holds.
  EXPECT_EQ(cache.Size(), 1u);
  auto fresh = Load(cache, "assets:/Models/Crate.bin", loader);
  EXPECT_EQ(loader.calls, 3);

  // Clear forgets everything; users keep theirs.
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(destroyed, 1);
  auto second = Load(cache, "assets:/Models/Crate.bin", loader);
  EXPECT_NE(second, fresh);
  fresh = nullptr;
  // Clear had already taken `fresh` out of the cache, so its last release destroys it at once,
  // with no purge needed.
  EXPECT_EQ(destroyed, 2);
}

TEST_F(WeakCacheTest, FailuresAndUncachedLoads) {
  WeakCache cache;
  CountingLoader failing{MakeHResult(0x80070490u)};
  const int reports = Reports();
  EXPECT_EQ(Load(cache, "assets:/Missing.bin", failing, MakeHResult(0x80070490u)), nullptr);
  // The cache reports a failed load once.
  EXPECT_EQ(Reports(), reports + 1);
  EXPECT_EQ(cache.Size(), 0u);

  // Another success hands the object out without keeping it.
  CountingLoader uncached{S_FALSE};
  // The loader answers S_FALSE, but Load expects S_OK, so the caller cannot see from the result
  // that the object was not cached.
  auto a = Load(cache, "assets:/Skinned.bin", uncached);
  auto b = Load(cache, "assets:/Skinned.bin", uncached);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(cache.Size(), 0u);
  a = nullptr;
  // With no entry in the cache, releasing `a` destroys it immediately, while `b` lives on as a
  // separate object.
  EXPECT_EQ(destroyed, 1);

  // Cached under one interface, asked for another.
  CountingLoader loader;
  auto model = Load(cache, "assets:/Crate.bin", loader);
  ComPtr<Rendering::ITexture2D> texture;
  // `model` keeps the entry in use, so the request finds an object that cannot answer for
  // ITexture2D.
  EXPECT_EQ(cache.GetOrLoad("assets:/Crate.bin", uuid_of<Rendering::ITexture2D>(),
                            reinterpret_cast<void**>(texture.GetAddressOf()), loader.Get()),
            E_NOINTERFACE);
  EXPECT_EQ(cache.GetOrLoad("assets:/Crate.bin", uuid_of<Rendering::IModel>(), nullptr, loader.Get()), E_POINTER);
}

TEST_F(WeakCacheTest, ConcurrentRequestsLoadOnce) {
  WeakCache cache;
  CountingLoader loader;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<Rendering::IModel*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      ComPtr<Rendering::IModel> model;
      cache.GetOrLoad("assets:/Shared.bin", uuid_of<Rendering::IModel>(),
                      reinterpret_cast<void**>(model.GetAddressOf()), loader.Get());
      // Detach passes the thread's reference to `seen`, which keeps the object alive after the
      // thread ends. The loop after the joins releases all eight.
      seen[i] = model.Detach();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(loader.calls, 1);
  for (auto* model : seen) {
    EXPECT_EQ(model, seen[0]);
    model->Release();
  }
}

TEST_F(WeakCacheTest, EachGoodFrameAndClearCacheEmptyTheRenderSystemsCache) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  // Two occluded results cover the first frame and the test made by the second, so the third frame
  // can present and purge.
  SoftwareDevice::ScriptPresentResults({DXGI_STATUS_OCCLUDED, DXGI_STATUS_OCCLUDED});
  testing::internal::CaptureStdout();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  testing::internal::GetCapturedStdout();
  CountingLoader loader;
  auto held = Load(system->AssetCache(), "assets:/Held.bin", loader);
  // The returned pointer is dropped at once, so this entry has no user but stays until a good
  // frame.
  Load(system->AssetCache(), "assets:/Dropped.bin", loader);
  EXPECT_EQ(system->AssetCache().Size(), 2u);
  // A frame that only tests whether it is still occluded purges nothing.
  ASSERT_EQ(system->RenderFrame(), S_OK);
  EXPECT_EQ(system->AssetCache().Size(), 2u);
  testing::internal::CaptureStdout();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(system->AssetCache().Size(), 1u);
  EXPECT_EQ(destroyed, 1);

  system->ClearCache();
  EXPECT_EQ(system->AssetCache().Size(), 0u);
  // ClearCache removes the entry without destroying the model, because `held` still owns a
  // reference; the count rises only when that goes.
  EXPECT_EQ(destroyed, 1);
  held = nullptr;
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace renderertest
