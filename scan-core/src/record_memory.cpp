#include "record_memory.hpp"

#include <atomic>
#include <cstdint>

#include "pages.hpp"

namespace tallyroot::record_memory {
namespace {

// Each thread carves its arrays one after the other from its own block. A
// block counts its live arrays, plus one while it is a thread's current
// block; the last release unmaps it. Arrays above a quarter block come from
// the general heap, which maps arrays that size on its own.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kLargest = kBlockBytes / 4;
constexpr std::size_t kAlign = alignof(std::max_align_t);

struct alignas(kAlign) Block {
  std::atomic<std::size_t> live{1};
  std::size_t used = 0;  // bytes handed out, header included; owner thread only
};

std::atomic<std::size_t> mapped{0};

void release(Block* b) noexcept {
  if (b->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    b->~Block();
    unmap_pages(b, kBlockBytes);
    mapped.fetch_sub(kBlockBytes, std::memory_order_relaxed);
  }
}

// The calling thread's current block. A thread that ends gives its block up.
struct Current {
  Block* block = nullptr;
  ~Current() {
    if (block) release(block);
  }
};
thread_local Current current;

Block* block_of(void* p) noexcept {
  return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{kBlockBytes} - 1));
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes > kLargest) return ::operator new(bytes);
  if (bytes == 0) bytes = 1;
  bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
  Block* b = current.block;
  if (!b || b->used + bytes > kBlockBytes) {
    void* pages = map_aligned_pages(kBlockBytes);
    if (!pages) throw std::bad_alloc();
    mapped.fetch_add(kBlockBytes, std::memory_order_relaxed);
    Block* fresh = new (pages) Block;
    fresh->used = sizeof(Block);
    if (b) release(b);
    current.block = b = fresh;
  }
  void* p = reinterpret_cast<char*>(b) + b->used;
  b->used += bytes;
  b->live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

std::size_t mapped_bytes() noexcept { return mapped.load(std::memory_order_relaxed); }

void deallocate(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes > kLargest) return ::operator delete(p);
  release(block_of(p));
}

}  // namespace tallyroot::record_memory
