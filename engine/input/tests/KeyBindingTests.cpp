// Named key bindings: ids from 1, one id per name, the first code kept.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "foundation/Exception.h"
#include "input/KeyBindingRegistry.h"

namespace {

TEST(KeyBindings, OneIdPerNameKeepingTheFirstCode) {
  KeyBindings bindings;
  EXPECT_EQ(bindings.GetOrCreate("Jump", 32), 1u);
  EXPECT_EQ(bindings.GetOrCreate("Fire", 70), 2u);
  // A known name gets its old id back and the new code is dropped: Jump stays at 32, not 65.
  EXPECT_EQ(bindings.GetOrCreate("Jump", 65), 1u);

  const KeyBinding* jump = bindings.Lookup(1);
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->id, 1);
  EXPECT_EQ(jump->name, "Jump");
  EXPECT_EQ(jump->code.load(), 32);
  EXPECT_EQ(bindings.Lookup(0), nullptr);
  // With two bindings made, 3 is the first id past the end.
  EXPECT_EQ(bindings.Lookup(3), nullptr);
}

TEST(KeyBindings, RefusesToWrapItsIds) {
  KeyBindings bindings;
  // Lookup takes 16-bit ids and 0 names no binding, which leaves 1 to 65535. One more would be
  // 65536, which wraps to 0 in 16 bits.
  for (int i = 1; i <= 65535; ++i) ASSERT_EQ(bindings.GetOrCreate("b" + std::to_string(i), 0), std::uint32_t(i));
  EXPECT_THROW(bindings.GetOrCreate("one more", 0), Exception);
  // Existing names still answer, and nothing was overwritten.
  EXPECT_EQ(bindings.GetOrCreate("b1", 5), 1u);
  EXPECT_EQ(bindings.Lookup(1)->name, "b1");
}

TEST(KeyBindings, ThreadsAskingForOneNewNameShareItsId) {
  KeyBindings bindings;
  std::vector<std::uint32_t> ids(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // All eight threads race to create the same 200 names, n0 to n199.
      for (int i = 0; i < 200; ++i) bindings.GetOrCreate("n" + std::to_string(i), 1);
      // Each thread writes only its own slot, so ids needs no lock.
      ids[t] = bindings.GetOrCreate("n199", 2);
    });
  }
  for (auto& thread : threads) thread.join();
  for (auto id : ids) EXPECT_EQ(id, ids[0]);
  // 200 names must use up exactly the ids 1 to 200; a name created twice would have pushed an id
  // to 201.
  EXPECT_EQ(bindings.Lookup(201), nullptr);
  EXPECT_NE(bindings.Lookup(200), nullptr);
}

TEST(KeyBindingRegistry, ProcessTableAnswersLookups) {
  const std::uint32_t id = KeyBindingRegistry::GetOrCreate("ProcessWideTestBinding", 81);
  // The table is shared by the whole process and may already hold other names, so the exact id
  // can't be expected.
  EXPECT_GE(id, 1u);
  EXPECT_EQ(KeyBindingRegistry::GetOrCreate("ProcessWideTestBinding", 82), id);
  const KeyBinding* binding = KeyTable::Lookup(static_cast<std::uint16_t>(id));
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->code.load(), 81);
}

}  // namespace
