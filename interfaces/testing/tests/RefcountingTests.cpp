// The reference-counting templates that render objects derive from.
#include <gtest/gtest.h>
#include "ImplRefcounting.h"
#include "ImplWeakRefcounting.h"
#include "Rendering/IModel.h"

namespace {

// Adds one to *destroyed when it dies, so a test can read the outcome from its own variable after
// the object is gone.
class CachedModel final : public ImplWeakRefcounting<Rendering::IModel> {
 public:
  explicit CachedModel(int* destroyed) : destroyed_(destroyed) {}
  ~CachedModel() override { ++*destroyed_; }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::IModel>()) {
      *out = static_cast<Rendering::IModel*>(this);
    } else if (riid == uuid_of<Rendering::IWeakReference>()) {
      *out = WeakFacet();
    } else {
      return E_NOINTERFACE;
    }
    // The weak facet shares the object's counts, so one AddRef serves whichever pointer was handed
    // out.
    AddRef();
    return S_OK;
  }
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  ULONG Weak() const { return WeakCount(); }

 private:
  int* destroyed_;
};

// Counts as strong/weak: AddRef gives 1/1, the query for the facet 2/2, Release through the facet
// 1/1 and AddWeakRef 1/2. The model's Release leaves 0/1, which keeps the object in memory;
// Resolve brings it back to 1/2, the revived pointer's Release returns it to 0/1, and
// ReleaseWeakRef ends it at 0/0.
TEST(WeakRefcounting, TheLastWeakReferenceDestroysAndResolveRevives) {
  int destroyed = 0;
  auto* model = new CachedModel(&destroyed);
  EXPECT_FALSE(model->IsAlive());
  // Every strong reference holds a weak one.
  EXPECT_EQ(model->AddRef(), 1u);
  EXPECT_EQ(model->Weak(), 1u);
  Rendering::IWeakReference* weak = nullptr;
  ASSERT_EQ(model->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(&weak)), S_OK);
  EXPECT_EQ(model->Weak(), 2u);
  // The weak facet counts like the object.
  EXPECT_EQ(weak->Release(), 1u);
  EXPECT_EQ(weak->AddWeakRef(), 2u);
  EXPECT_TRUE(weak->IsAlive());

  // Strong count 0: the object lives on for the weak reference.
  EXPECT_EQ(model->Release(), 0u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_FALSE(weak->IsAlive());
  Rendering::IModel* revived = nullptr;
  ASSERT_EQ(weak->Resolve(uuid_of<Rendering::IModel>(), reinterpret_cast<void**>(&revived)), S_OK);
  EXPECT_EQ(revived, static_cast<Rendering::IModel*>(model));
  EXPECT_TRUE(weak->IsAlive());
  void* other = nullptr;
  // A refused interface must leave no strong reference behind, which the next Release proves by
  // returning 0.
  EXPECT_EQ(weak->Resolve(uuid_of<Rendering::IRenderObject>(), &other), E_NOINTERFACE);
  EXPECT_EQ(revived->Release(), 0u);

  EXPECT_EQ(weak->ReleaseWeakRef(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(WeakRefcounting, WithoutWeakReferencesTheLastStrongOneDestroys) {
  int destroyed = 0;
  auto* model = new CachedModel(&destroyed);
  // Two strong references bring two weak ones with them, so the second Release clears both counts
  // and destroys the object.
  model->AddRef();
  model->AddRef();
  EXPECT_EQ(model->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(model->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
