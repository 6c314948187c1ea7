/*
 * Exercises apartment entry, class registration and object creation, entering apartments on
 * short-lived threads so that the test runner's own thread stays outside them. A WidgetFactory is
 * registered under kWidgetClass, creation requests reach its CreateInstance, and its counters show
 * how often it was asked and how many references are still held. Threads are joined before the
 * reference count is compared with zero, because that is when the registry and the ComPtrs should
 * have let go.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "win32/Com.h"
#include "win32/ComPtr.h"

namespace {

constexpr CLSID kWidgetClass = MakeGuid("5E1F2C6A-0B7D-4E11-9C3A-7A1B2C3D4E5F");

// A class object that makes plain IUnknown objects and counts them.
class WidgetFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == uuid_of<IClassFactory>()) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  // Reaching zero deletes nothing, because the factory lives on the test's stack.
  ULONG Release() override { return --references; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // Counted before the interface is checked, so a request for an unsupported interface counts
    // too. The "new object" is the factory itself, which puts objects and registrations on the
    // same reference counter.
    ++made;
    return QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  // Starts at 0, not 1: the test's own hold is not counted, so 0 means nobody else holds the
  // factory.
  std::atomic<ULONG> references{0};
  int made = 0;
};

TEST(Com, ApartmentsCountPerThread) {
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_APARTMENTTHREADED), E_INVALIDARG);
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
    // S_OK, not S_FALSE, shows that the two rejected calls above did not enter an apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
    // A refused change of mode adds no entry. The count goes 1, still 1, then 2 with CoInitialize,
    // so two CoUninitialize calls bring it back to 0.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    // Left: a new start in the other mode.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
    CoUninitialize();  // one too many does nothing
  }).join();
}

TEST(Com, RegisteredClassesAreCreatedUntilRevoked) {
  WidgetFactory factory;
  std::thread([&] {
    ComPtr<IUnknown> object;
    DWORD cookie = 0;
    // Registration is expected to work before the thread has entered an apartment; creation is
    // not.
    ASSERT_EQ(CoRegisterClassObject(kWidgetClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // Outside an apartment nothing is created, registered or not.
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (int i = 0; i < 2; ++i) {
      // CLSCTX_ALL includes the in-process context of the registration, so it matches. The
      // previous object is released before its pointer is overwritten.
      EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_ALL, IID_IUnknown,
                                 reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
                S_OK);
    }
    EXPECT_EQ(factory.made, 2);
    // The class was registered for in-process use, which shares no context with a local server
    // request.
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
    object = nullptr;
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);

    // A single-use registration serves once.
    ASSERT_EQ(CoRegisterClassObject(kWidgetClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie), S_OK);
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
    // The one creation used up the registration, so its cookie is already unknown here.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    object = nullptr;
    CoUninitialize();
  }).join();
  // Every reference the registry took is given back.
  EXPECT_EQ(factory.references.load(), 0u);
  // The nonzero start value lets the last check prove that a failed registration clears the
  // cookie.
  DWORD cookie = 7;
  EXPECT_EQ(CoRegisterClassObject(kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
}

TEST(Com, AMultithreadedApartmentServesEveryThread) {
  WidgetFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kWidgetClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // A handshake: creation waits for entered, and the apartment stays alive until done is set.
  std::atomic<bool> entered{false}, done{false};
  std::thread mta([&] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    entered = true;
    while (!done) std::this_thread::yield();
    CoUninitialize();
  });
  while (!entered) std::this_thread::yield();
  // This thread enters no apartment itself. Creation succeeds because another thread holds the
  // multithreaded one open, unlike the CO_E_NOTINITIALIZED case above.
  std::thread([] {
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
  }).join();
  // Must come before the join, or the apartment thread would spin forever.
  done = true;
  mta.join();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.references.load(), 0u);
}

}  // namespace
