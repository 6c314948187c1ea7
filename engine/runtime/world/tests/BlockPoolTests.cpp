// The pool that entities and transforms are allocated from.
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <vector>
#include "runtime/ComponentFactory.h"
#include "runtime/world/BlockPool.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Transform.h"

namespace {

TEST(BlockPool, HandsOutBlocksInOrderAndReusesTheLatestFreed) {
  if (!BlockPool::Pooling()) GTEST_SKIP() << "sanitizer builds allocate every block from the heap";
  BlockPool pool(40);
  std::vector<char*> blocks;
  for (int i = 0; i < 300; ++i) blocks.push_back(static_cast<char*>(pool.Allocate(40)));
  // 48 bytes apart (40 rounded up to the heap's alignment), a chunk at a time.
  for (int i = 1; i < 256; ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 48) << i;
  pool.Free(blocks[10], 40);
  pool.Free(blocks[20], 40);
  EXPECT_EQ(pool.Allocate(40), blocks[20]);
  EXPECT_EQ(pool.Allocate(40), blocks[10]);
  // Another size is the heap's, in and out.
  void* other = pool.Allocate(64);
  pool.Free(other, 64);
  for (char* block : blocks) pool.Free(block, 40);

  // Aligned blocks: each on its own boundary, also in the second chunk.
  BlockPool lines(72, 64);
  std::vector<void*> aligned;
  for (int i = 0; i < 300; ++i) aligned.push_back(lines.Allocate(72));
  for (void* block : aligned) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
  for (int i = 1; i < 256; ++i) {
    EXPECT_EQ(static_cast<char*>(aligned[i]) - static_cast<char*>(aligned[i - 1]), 128) << i;
  }
  for (void* block : aligned) lines.Free(block, 72);
}

// A transform made by its factory comes from the transforms' pool, so the
// one its deleting destructor gives the block back to; an entity likewise.
TEST(BlockPool, EntitiesAndFactoryMadeTransformsLiveInTheirPools) {
  if (!BlockPool::Pooling()) GTEST_SKIP() << "sanitizer builds allocate every block from the heap";
  ComponentFactoryManager::Retain();
  RegisterBuiltinComponentFactories();
  ComponentHandle transform = ComponentFactoryManager::Get(Transform::TypeName())->Create();
  void* const place = transform.Get();
  transform.Reset();
  void* const next = PoolOf<Transform>().Allocate(sizeof(Transform));
  EXPECT_EQ(next, place);
  PoolOf<Transform>().Free(next, sizeof(Transform));
  ComponentHandle again = ComponentFactoryManager::Get(Transform::TypeName())->Create();
  EXPECT_EQ(again.Get(), place);
  EXPECT_EQ(static_cast<Transform*>(again.Get())->Scale, 1.0f);
  again.Reset();
  ComponentFactoryManager::Release();

  auto entity = std::make_unique<Entity>();
  void* const at = entity.get();
  entity.reset();
  EXPECT_EQ(std::make_unique<Entity>().get(), at);
}

}  // namespace
