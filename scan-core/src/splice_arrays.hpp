#pragma once
// Replacing one range of an array by a range of another length, with the
// elements after it moved and each fixed up on the way (ids and offsets
// shifted), in one pass. Works into a new array or, when the target is the
// source itself, in place: then only the tail moves, and the array is
// reallocated only when it must grow past its capacity or has shrunk far
// below it.

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "task_handoff.hpp"

namespace tallyroot::splicing {

// The fix of elements that move unchanged: moved as bytes.
struct Same {
  template <class T>
  T operator()(const T& v) const noexcept {
    return v;
  }
};

// Elements moved per task when a tail is moved into other memory.
inline constexpr std::size_t kParallelElements = std::size_t{1} << 16;

// dst[i] = fix(src[i]) for i < count. Ranges that do not overlap are moved
// in parallel when long; overlapping ones serially, in the direction that
// reads every element before it is overwritten.
template <class T, class Fix>
void move_fixed(T* dst, const T* src, std::size_t count, Fix fix) {
  if (count == 0) return;
  if constexpr (std::is_same_v<Fix, Same> && std::is_trivially_copyable_v<T>) {
    std::memmove(dst, src, count * sizeof(T));
    return;
  }
  const bool overlap = dst < src + count && src < dst + count;
  if (!overlap && count >= kParallelElements) {
    TaskHandoff handoff;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kParallelElements / 4),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i < r.end(); ++i) dst[i] = fix(src[i]);
                        handoff.task_done();
                      });
    handoff.after_wait();
  } else if (dst > src) {
    for (std::size_t i = count; i-- > 0;) dst[i] = fix(src[i]);
  } else {
    for (std::size_t i = 0; i < count; ++i) dst[i] = fix(src[i]);
  }
}

// Makes `out` the array `from` with its elements [at, at + old_len) replaced
// by `new_len` elements left for the caller to write, and every element after
// them passed through `fix`. `out` may be `from` itself.
template <class T, class A, class Fix>
void splice_range(std::vector<T, A>& out, const std::vector<T, A>& from, std::size_t at, std::size_t old_len,
                  std::size_t new_len, Fix fix) {
  const std::size_t size = from.size();
  const std::size_t tail = size - at - old_len;
  const std::size_t total = size - old_len + new_len;
  const bool in_place = &out == &from;
  if (in_place && total <= out.capacity() && total * 2 >= out.capacity()) {
    if (new_len > old_len) out.resize(total);
    move_fixed(out.data() + at + new_len, out.data() + at + old_len, tail, fix);
    if (new_len < old_len) out.resize(total);
    return;
  }
  std::vector<T, A> fresh;
  // Room for a little growth, so that a folder growing refresh by refresh
  // does not move the whole array every time.
  if (in_place) fresh.reserve(total + total / 64);
  fresh.resize(total);
  std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin());
  move_fixed(fresh.data() + at + new_len, from.data() + at + old_len, tail, fix);
  out = std::move(fresh);
}

}  // namespace tallyroot::splicing
