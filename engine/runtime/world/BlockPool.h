#pragma once
// Fixed-size blocks handed out in the order they are asked for, so objects
// made one after another (the entities and transforms of a level, parents
// before children) lie side by side and a walk over them reads memory in
// order. Freed blocks are reused, latest first; memory goes back to the
// system only when the process ends. Requests of any other size go to the
// global heap, as do all requests in sanitizer builds, which must see each
// object's own allocation.
#include <cstddef>
#include <mutex>
#include <vector>

class BlockPool {
 public:
  // Blocks of `size` bytes at least, aligned as any new expression aligns,
  // or to `alignment` when that is more.
  explicit BlockPool(std::size_t size, std::size_t alignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void* Allocate(std::size_t size);
  void Free(void* block, std::size_t size) noexcept;

  // False in sanitizer builds, where every request goes to the global heap.
  static bool Pooling();

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kBlocksPerChunk = 256;

  const std::size_t size_;
  const std::size_t alignment_;
  const std::size_t stride_;
  std::mutex lock_;
  FreeBlock* free_ = nullptr;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::vector<std::byte*> chunks_;
};

// The one pool of T's blocks, left to the process's end so that it outlives
// every object it holds.
template <typename T, std::size_t Alignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__>
BlockPool& PoolOf() {
  static BlockPool* const pool = new BlockPool(sizeof(T), Alignment);
  return *pool;
}
