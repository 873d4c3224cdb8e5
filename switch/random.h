// The switch's one pseudo-random generator (PCG32), seeded once at start-up; its only
// operation is a uniform integer 0..n-1.
#pragma once

#include <cstdint>

namespace tw {

class Random {
 public:
  void Seed(std::uint64_t seed) {
    state_ = 0;
    Step();
    state_ += seed;
    Step();
  }
  // Uniform 0..n-1 (n >= 1), without modulo bias.
  int Next(int n) {
    const auto bound = static_cast<std::uint32_t>(n);
    const std::uint32_t threshold = (0u - bound) % bound;
    for (;;) {
      const std::uint32_t r = Step();
      if (r >= threshold) return static_cast<int>(r % bound);
    }
  }
  // Uniform a..b inclusive.
  int Uniform(int a, int b) { return a + Next(b - a + 1); }

 private:
  std::uint32_t Step() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
  }
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

}  // namespace tw
