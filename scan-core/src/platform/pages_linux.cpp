/*
 * Maps zeroed private memory at an address that is a multiple of its size; `bytes` must be a power
 * of two and whole pages.
 */
#include <sys/mman.h>

#include <cstdint>

#include "pages.hpp"

namespace tallyroot {

void* map_aligned_pages(std::size_t bytes) noexcept {
  // Map twice the size and cut away what lies outside the aligned middle.
  void* raw = ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // With bytes 0x10000, a start ending in 0x03000 rounds up to 0x10000: 0xd000 is cut in front,
  // 0x3000 behind.
  const std::uintptr_t aligned = (start + bytes - 1) & ~(static_cast<std::uintptr_t>(bytes) - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = start + 2 * bytes - (aligned + bytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<void*>(aligned);
}

void unmap_pages(void* p, std::size_t bytes) noexcept { ::munmap(p, bytes); }

void drop_pages(void* p, std::size_t bytes) noexcept { ::madvise(p, bytes, MADV_DONTNEED); }

}  // namespace tallyroot
