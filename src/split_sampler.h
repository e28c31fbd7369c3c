// The random numbers of the random splits and assignments: xoshiro256++ (Blackman and Vigna's
// generator, 256 bits of state, period 2^256 - 1), seeded once per call from R's generator, and
// unbiased bounded integers by Lemire's multiply-shift with rejection. R's own index sampling
// costs tens of nanoseconds a draw and dominated the passes; these cost a few.
#ifndef SORVANE_SPLIT_SAMPLER_H
#define SORVANE_SPLIT_SAMPLER_H

#include "strict_fp_first.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>


class SplitSampler {
 public:
  using State = std::array<std::uint64_t, 4>;

  // The state as given: it must not be all zero (SeededState() never is).
  explicit SplitSampler(const State& state) : s_(state) {}

  // The next 64 random bits.
  std::uint64_t Next() {
    const std::uint64_t result = Rotate(s_[0] + s_[3], 23) + s_[0];
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotate(s_[3], 45);
    return result;
  }

  // A uniform integer in [0, bound) for 0 < bound < 2^32: the high word of a 32 x 32-bit
  // product, rejecting the low words below 2^32 mod bound, which would favour some results.
  // The division that computes that threshold runs only when the low word falls below bound.
  std::uint32_t Below(std::uint32_t bound) {
    std::uint64_t m = (Next() >> 32) * bound;
    std::uint32_t low = static_cast<std::uint32_t>(m);
    if (low < bound) {
      const std::uint32_t threshold = (0u - bound) % bound;
      while (low < threshold) {
        m = (Next() >> 32) * bound;
        low = static_cast<std::uint32_t>(m);
      }
    }
    return static_cast<std::uint32_t>(m >> 32);
  }

  // Advances the state by 2^128 draws: successive jumps from one seed give 2^128 streams that
  // do not overlap, one per thread or block of work.
  void Jump();

  const State& state() const { return s_; }

 private:
  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  State s_;
};

// A state from 256 bits of seed: each word through splitmix64's finaliser (a bijection) after
// adding a distinct odd constant, so that similar seeds give unrelated states; the one seed that
// would map to the all-zero state is moved off it.
SplitSampler::State SeededState(const SplitSampler::State& seed);

// The sampler of one of many independent items (a row of the rows' pass), seeded from the 256
// bits (seed, index, seed, index): its draws depend on the seed and its own index alone, not on
// which other items share the call.
SplitSampler SamplerForIndex(std::uint64_t seed, std::uint64_t index);

// R's random-number state, taken up when the scope opens (where `open`) and written back when
// it closes. Either can fail in R (a locked or an active .Random.seed), with a long jump that
// must not leave from a destructor: on the way out of a successful call the scope is closed by
// Close(), under unwind protection, so that R's error unwinds the caller's frame like any
// other; a scope still open when an exception unwinds is closed with R's errors caught, and the
// exception in flight is what the caller sees.
class RandomNumberScope {
 public:
  explicit RandomNumberScope(bool open = true);
  RandomNumberScope(const RandomNumberScope&) = delete;
  RandomNumberScope& operator=(const RandomNumberScope&) = delete;
  ~RandomNumberScope();
  void Close();

 private:
  bool open_;
};

// A sampler seeded by eight draws of R's generator (unif_rand(), 32 bits each), so that
// set.seed() fixes every draw and R's stream advances by the same eight draws whatever the
// call does. The caller holds R's generator state (GetRNGstate()) around the call.
SplitSampler SamplerFromR();

// The same for a caller that does not hold R's generator: its state is taken up before the
// eight draws and written back after them, R's errors there (a locked .Random.seed) leaving as
// C++ exceptions.
SplitSampler SamplerFromRScoped();

// One uniform draw of R's generator in [0, 1), its state taken up and written back around it.
double UniformFromRScoped();

// Places first..last - 1 of a partial Fisher-Yates shuffle of `order`: place i takes a uniform
// one of the entries at i..n - 1, so that after places 0..k - 1 the first k entries are a uniform
// k-subset, in uniform order, whatever order earlier calls left behind. take(i, order[i]) sees
// each entry as it is placed, so that a pass marks its positions while they are at hand.
// 0 <= first <= last <= order.size() < 2^32. No polls: it runs inside parallel regions too.
template <typename Take>
void ShuffleRange(SplitSampler& sampler, std::vector<int>& order, int first, int last, Take take) {
  const std::uint32_t n = static_cast<std::uint32_t>(order.size());
  for (std::uint32_t i = static_cast<std::uint32_t>(first); i < static_cast<std::uint32_t>(last); ++i) {
    const std::uint32_t j = i + sampler.Below(n - i);
    std::swap(order[i], order[j]);
    take(static_cast<int>(i), order[i]);
  }
}

#endif
