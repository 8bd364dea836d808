#include <windows.h>

#include <cstdint>

#include "pages.hpp"

namespace tallyroot {

void* map_aligned_pages(std::size_t bytes) noexcept {
  // The system aligns every reservation to its allocation granularity
  // (64 KiB); larger alignments take a reservation of twice the size to find
  // an aligned address, given back and taken again at that address. Another
  // thread may take the range in between, so this is tried a few times.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (bytes <= info.dwAllocationGranularity)
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  for (int attempt = 0; attempt < 16; ++attempt) {
    void* raw = VirtualAlloc(nullptr, 2 * bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (raw == nullptr) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + bytes - 1) & ~(static_cast<std::uintptr_t>(bytes) - 1);
    VirtualFree(raw, 0, MEM_RELEASE);
    void* p = VirtualAlloc(reinterpret_cast<void*>(aligned), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p != nullptr) return p;
  }
  return nullptr;
}

void unmap_pages(void* p, std::size_t) noexcept { VirtualFree(p, 0, MEM_RELEASE); }

void drop_pages(void* p, std::size_t bytes) noexcept {
  // Decommitted pages give their memory back; committed again they read as
  // zeros and take memory only when touched.
  VirtualFree(p, bytes, MEM_DECOMMIT);
  VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace tallyroot
