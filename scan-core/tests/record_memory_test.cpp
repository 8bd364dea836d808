#include "record_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "scanned.hpp"

using namespace tallyroot;

namespace {

using Files = std::vector<ScannedFile, RecordAllocator<ScannedFile>>;

// Arrays made on several threads hold what was written into them until they
// are freed, in any order and on any thread; once all are freed and their
// threads have ended, every block is back with the system.
TEST(RecordMemory, ArraysStayApartAndBlocksGoBack) {
  const std::size_t before = record_memory::held_bytes();
  constexpr int kThreads = 8;
  constexpr int kArrays = 3000;
  std::vector<std::vector<Files>> made(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &made] {
        std::mt19937 rng(t);
        for (int i = 0; i < kArrays; ++i) {
          // Mostly small arrays, some above the size taken from the heap.
          const std::size_t n = i % 97 == 0 ? 5000 : rng() % 40;
          Files files;
          files.reserve(n);
          for (std::size_t k = 0; k < n; ++k) files.emplace_back(t * 1000000ull + i * 100ull + k, 0, 0, false);
          made[t].push_back(std::move(files));
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  EXPECT_GT(record_memory::held_bytes(), before);

  std::vector<Files*> all;
  for (auto& per_thread : made)
    for (auto& files : per_thread) all.push_back(&files);
  std::shuffle(all.begin(), all.end(), std::mt19937(7));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kArrays; ++i) {
      const Files& files = made[t][i];
      for (std::size_t k = 0; k < files.size(); ++k)
        ASSERT_EQ(files[k].size, t * 1000000ull + i * 100ull + k) << "thread " << t << " array " << i;
    }
  for (Files* files : all) Files().swap(*files);
  EXPECT_EQ(record_memory::held_bytes(), before);
}

}  // namespace
