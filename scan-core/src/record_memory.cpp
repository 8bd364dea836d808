#include "record_memory.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "pages.hpp"

namespace tallyroot::record_memory {
namespace {

// Each thread carves its arrays one after the other from its own block. A
// block counts its live arrays, plus one while it is a thread's current
// block. When the count reaches zero the block's pages go back to the system
// and its address range waits in a free list for the next block: giving pages
// back this way does not stall the other threads' page faults the way
// unmapping would while the tree is being built. Arrays above a quarter
// block come from the general heap, which maps arrays that size on its own.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kLargest = kBlockBytes / 4;
constexpr std::size_t kAlign = alignof(std::max_align_t);

struct alignas(kAlign) Block {
  std::atomic<std::size_t> live{1};
  std::size_t used = 0;  // bytes handed out, header included; owner thread only
};

std::atomic<std::size_t> held{0};

std::mutex free_mutex;
std::vector<void*>& free_ranges() {
  static auto* ranges = new std::vector<void*>;  // outlives every thread's last release
  return *ranges;
}

void release(Block* b) noexcept {
  if (b->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  b->~Block();
  drop_pages(b, kBlockBytes);
  held.fetch_sub(kBlockBytes, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(free_mutex);
  try {
    free_ranges().push_back(b);
  } catch (const std::bad_alloc&) {
    unmap_pages(b, kBlockBytes);
  }
}

Block* new_block() {
  void* pages = nullptr;
  {
    std::lock_guard<std::mutex> lock(free_mutex);
    if (!free_ranges().empty()) {
      pages = free_ranges().back();
      free_ranges().pop_back();
    }
  }
  if (!pages) pages = map_aligned_pages(kBlockBytes);
  if (!pages) throw std::bad_alloc();
  held.fetch_add(kBlockBytes, std::memory_order_relaxed);
  Block* b = new (pages) Block;
  b->used = sizeof(Block);
  return b;
}

// The calling thread's current block. A thread that ends gives its block up.
#ifdef _WIN32
// With MinGW, the destructor of a thread_local object may run after the
// thread's copy of it is gone, and released a block read from freed memory
// when the pool's threads ended. A fiber-local slot's callback is given the
// value itself, so the block goes back through it instead.
struct Current {
  Block* block = nullptr;
};
thread_local Current current;

const DWORD current_slot = FlsAlloc([](void* block) {
  if (block) release(static_cast<Block*>(block));
});

void set_current(Block* b) noexcept {
  current.block = b;
  if (current_slot != FLS_OUT_OF_INDEXES) FlsSetValue(current_slot, b);
}
#else
struct Current {
  Block* block = nullptr;
  ~Current() {
    if (block) release(block);
  }
};
thread_local Current current;

void set_current(Block* b) noexcept { current.block = b; }
#endif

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
    Block* fresh = new_block();
    if (b) release(b);
    set_current(b = fresh);
  }
  void* p = reinterpret_cast<char*>(b) + b->used;
  b->used += bytes;
  b->live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

std::size_t held_bytes() noexcept { return held.load(std::memory_order_relaxed); }

void deallocate(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes > kLargest) return ::operator delete(p);
  release(block_of(p));
}

}  // namespace tallyroot::record_memory
