#pragma once
// Memory for the walk's per-folder record arrays (files, subfolders).
//
// They are carved from blocks of their own instead of the general heap, where
// they would lie between the name buffers that the tree keeps. A block goes
// back to the system once every array in it has been freed, so that the
// records stop counting while build_tree turns them into the tree.

#include <cstddef>
#include <new>

namespace tallyroot {

namespace record_memory {
void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;
// Bytes of the blocks that currently hold memory.
std::size_t held_bytes() noexcept;
}  // namespace record_memory

template <class T>
struct RecordAllocator {
  using value_type = T;
  RecordAllocator() = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(record_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { record_memory::deallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const RecordAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tallyroot
