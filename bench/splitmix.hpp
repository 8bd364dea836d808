#pragma once
// SplitMix64: a small, fast, seeded generator, so that every benchmark input
// is the same from run to run and machine to machine.

#include <cstdint>

namespace tallyroot::bench {

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

}  // namespace tallyroot::bench
