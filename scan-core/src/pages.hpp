#pragma once
// Whole pages straight from the system, given back when unmapped.

#include <cstddef>

namespace tallyroot {

// `bytes` of zeroed memory aligned to `bytes` (a power of two, a multiple of
// the page size); nullptr when the system has none.
void* map_aligned_pages(std::size_t bytes) noexcept;
void unmap_pages(void* p, std::size_t bytes) noexcept;
// Gives the pages' memory back but keeps the range mapped; it reads as zeros
// when touched again.
void drop_pages(void* p, std::size_t bytes) noexcept;

}  // namespace tallyroot
