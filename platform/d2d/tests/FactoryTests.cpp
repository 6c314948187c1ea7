// The Direct2D and DirectWrite factories and the Direct2D factory's lock.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "d2d/D2D1.h"
#include "d2d/DWrite.h"
#include "win32/ComPtr.h"

namespace {

// Checks how the Direct2D and DirectWrite factories are created and identified, and how the
// Direct2D factory's lock behaves between threads. The lock is reached by querying the factory for
// ID2D1Multithread. A multi-threaded factory really excludes other threads, counting entries by
// its holder, while a single-threaded one answers the same interface but does not block. The
// bad-argument tests ask for exact error codes and for a cleared result.
TEST(D2DFactory, MultiThreadedFactoryAnswersItsLock) {
  ComPtr<ID2D1Factory1> factory;
  ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, uuid_of<ID2D1Factory1>(), nullptr,
                              reinterpret_cast<void**>(factory.GetAddressOf())),
            S_OK);
  ASSERT_TRUE(factory);
  ComPtr<ID2D1Multithread> lock;
  ASSERT_EQ(factory.As(&lock), S_OK);
  EXPECT_TRUE(lock->GetMultithreadProtected());

  // Every facet leads back to one object.
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(factory->QueryInterface(uuid_of<IUnknown>(), reinterpret_cast<void**>(a.GetAddressOf())), S_OK);
  // COM promises one IUnknown pointer per object, whichever interface is asked, while other
  // interface pointers may differ. That makes this the pair to compare for identity.
  ASSERT_EQ(lock->QueryInterface(uuid_of<IUnknown>(), reinterpret_cast<void**>(b.GetAddressOf())), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
  ComPtr<ID2D1Factory> base;
  EXPECT_EQ(lock.As(&base), S_OK);
  // The cast brings both sides to the same interface type before their addresses are compared.
  EXPECT_EQ(base.Get(), static_cast<ID2D1Factory*>(factory.Get()));
}

TEST(D2DFactory, LockKeepsOtherThreadsOutAndIsReentrant) {
  ComPtr<ID2D1Factory1> factory;
  ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, factory.GetAddressOf()), S_OK);
  ComPtr<ID2D1Multithread> lock;
  ASSERT_EQ(factory.As(&lock), S_OK);

  lock->Enter();
  lock->Enter();  // again on the same thread
  // Atomic because one thread writes it while the other reads it.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    // If this lowered the count, the first Leave below would already free the lock and the second
    // check would fail.
    lock->Leave();  // not the holder: ignored
    lock->Enter();
    entered = true;
    lock->Leave();
  });
  // Gives the other thread time to reach Enter. A slow thread cannot make a working lock fail
  // here, since the flag stays false either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  lock->Leave();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered) << "one Leave for two Enters still holds the lock";
  // Must come before the join: the other thread is waiting for this last Leave to finish.
  lock->Leave();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(D2DFactory, SingleThreadedFactoryHasNoLock) {
  ComPtr<ID2D1Factory> factory;
  ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, factory.GetAddressOf()), S_OK);
  ComPtr<ID2D1Multithread> lock;
  ASSERT_EQ(factory.As(&lock), S_OK);
  EXPECT_FALSE(lock->GetMultithreadProtected());
  lock->Enter();
  // Enters while the first thread has not left. If that blocked, the join would never return, so a
  // fault shows up as a hang and not as a failed check.
  std::thread other([&] {
    lock->Enter();
    lock->Leave();
  });
  other.join();
  lock->Leave();
}

TEST(D2DFactory, BadArguments) {
  // Starts as a non-null marker, so the null check shows that the failing call wrote to it.
  void* out = reinterpret_cast<void*>(1);
  // 2 is neither of the factory types, which are 0 and 1.
  EXPECT_EQ(D2D1CreateFactory(static_cast<D2D1_FACTORY_TYPE>(2), uuid_of<ID2D1Factory>(), nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  const D2D1_FACTORY_OPTIONS badLevel{static_cast<D2D1_DEBUG_LEVEL>(9)};
  EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, uuid_of<ID2D1Factory>(), &badLevel, &out),
            E_INVALIDARG);
  EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, uuid_of<ID2D1Factory>(), nullptr, nullptr), E_POINTER);
  // An interface of the other library: the arguments are well formed, but the factory does not
  // implement it, hence a different error.
  EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, uuid_of<IDWriteFactory>(), nullptr, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST(DWriteFactory, SharedFactoryIsOneObjectIsolatedOnesAreNot) {
  ComPtr<IDWriteFactory> first, second, isolated;
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<IDWriteFactory>(),
                                reinterpret_cast<IUnknown**>(first.GetAddressOf())),
            S_OK);
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<IDWriteFactory>(),
                                reinterpret_cast<IUnknown**>(second.GetAddressOf())),
            S_OK);
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, uuid_of<IDWriteFactory>(),
                                reinterpret_cast<IUnknown**>(isolated.GetAddressOf())),
            S_OK);
  // Without this, a null pointer could satisfy the comparisons that follow.
  ASSERT_TRUE(first && isolated);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_NE(first.Get(), isolated.Get());

  // Once every holder let go, the next shared request makes a working one.
  first = nullptr;
  // Drops the last reference this test holds to the shared factory.
  second = nullptr;
  ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<IDWriteFactory>(),
                                reinterpret_cast<IUnknown**>(first.GetAddressOf())),
            S_OK);
  // Only checked for being there: a new object may well get the old one's address, so comparing
  // the two would prove nothing.
  EXPECT_TRUE(first);
}

TEST(DWriteFactory, BadArguments) {
  IUnknown* out = reinterpret_cast<IUnknown*>(1);
  // 5 is neither shared nor isolated, and the marker in out must be cleared.
  EXPECT_EQ(DWriteCreateFactory(static_cast<DWRITE_FACTORY_TYPE>(5), uuid_of<IDWriteFactory>(), &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<IDWriteFactory>(), nullptr), E_POINTER);
  // A Direct2D interface, which a DirectWrite factory does not answer.
  EXPECT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, uuid_of<ID2D1Factory>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
