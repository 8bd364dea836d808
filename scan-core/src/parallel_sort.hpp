#pragma once
// oneTBB's parallel sort, except in a ThreadSanitizer build. The sort's
// tasks live in header code that is instrumented, while the hand-off between
// them happens inside the uninstrumented library, and the sort offers no
// place for a TaskHandoff: the checker would report the caller's reads of the
// sorted range as races with the last task's writes. Such a build sorts on
// the calling thread instead; every other build is unchanged.

#include <algorithm>

#if !defined(__SANITIZE_THREAD__)
#include <oneapi/tbb/parallel_sort.h>
#endif

namespace tallyroot {

template <class It, class Before>
void sort_in_parallel(It begin, It end, const Before& before) {
#if defined(__SANITIZE_THREAD__)
  std::sort(begin, end, before);
#else
  tbb::parallel_sort(begin, end, before);
#endif
}

}  // namespace tallyroot
