#pragma once
// The pseudo-random generator, uniform on [0, 1).
#include <cstdint>
#include <random>

namespace slop {

class Random {
 public:
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  double Next() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937_64 engine_{1};
};

}  // namespace slop
