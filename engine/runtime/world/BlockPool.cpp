/*
 * Serves requests of one block size, first from blocks given back earlier and otherwise from the
 * front of the current chunk. One lock guards the free list, the chunk cursor and the chunk list.
 * Allocate and Free pick pool or global heap by the same size test, so a block must be freed with
 * the size it was requested with.
 */
#include "runtime/world/BlockPool.h"
#include <new>

namespace {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}  // namespace

// The stride rounds the size up to the alignment: 100 bytes at 64 give (100 + 63) / 64 * 64 = 128.
BlockPool::BlockPool(std::size_t size, std::size_t alignment)
    : size_(size),
      alignment_(alignment > kAlignment ? alignment : kAlignment),
      stride_((size + alignment_ - 1) / alignment_ * alignment_) {}

bool BlockPool::Pooling() { return kPooled; }

void* BlockPool::Allocate(std::size_t size) {
  if (!kPooled || size != size_) return ::operator new(size);
  std::lock_guard hold(lock_);
  if (FreeBlock* block = free_) {
    free_ = block->next;
    return block;
  }
  if (next_ == end_) {
    // Reserving first keeps push_back from throwing and losing the new chunk.
    chunks_.reserve(chunks_.size() + 1);
    auto* chunk = static_cast<std::byte*>(::operator new(stride_* kBlocksPerChunk, std::align_val_t(alignment_)));
    chunks_.push_back(chunk);
    next_ = chunk;
    end_ = chunk + stride_ * kBlocksPerChunk;
  }
  void* block = next_;
  next_ += stride_;
  return block;
}

void BlockPool::Free(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!kPooled || size != size_) return ::operator delete(block);
  std::lock_guard hold(lock_);
  // The link is stored in the freed block itself.
  free_ = new (block) FreeBlock{free_};
}
