// Seeding and jumping of the sampler of random splits (split_sampler.h).
#include "strict_fp.h"

#include "split_sampler.h"

#include <Rcpp.h>
#include <R_ext/Random.h>

#include <cmath>

namespace {

// splitmix64's increment (2^64 over the golden ratio, odd) and finaliser.
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15u;

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// A 32-bit word from one uniform draw of R's generator. R's default generator (Mersenne
// Twister) gives multiples of 2^-32, which this recovers exactly; others give their own
// resolution.
std::uint64_t WordFromR() {
  return static_cast<std::uint64_t>(std::floor(unif_rand() * 4294967296.0)) & 0xffffffffu;
}

}  // namespace

void SplitSampler::Jump() {
  // the coefficients of the polynomial x^(2^128) modulo the characteristic polynomial of the
  // generator's linear map: the state after the jump is that polynomial of the map applied to
  // the state, summed over the bits set
  static constexpr std::uint64_t kJump[] = {0x180ec6d33cfd0abau, 0xd5a61266f0c9392cu,
                                            0xa9582618e03fc9aau, 0x39abdc4529b1661cu};
  State jumped = {0, 0, 0, 0};
  for (std::uint64_t word : kJump) {
    for (int bit = 0; bit < 64; ++bit) {
      if (word & (std::uint64_t{1} << bit)) {
        for (int i = 0; i < 4; ++i) jumped[i] ^= s_[i];
      }
      Next();
    }
  }
  s_ = jumped;
}

SplitSampler::State SeededState(const SplitSampler::State& seed) {
  SplitSampler::State state;
  for (int i = 0; i < 4; ++i) state[i] = Mix(seed[i] + kGolden * static_cast<std::uint64_t>(i + 1));
  if ((state[0] | state[1] | state[2] | state[3]) == 0) state[0] = kGolden;
  return state;
}

SplitSampler SamplerForIndex(std::uint64_t seed, std::uint64_t index) {
  return SplitSampler(SeededState({seed, index, seed, index}));
}

SplitSampler SamplerFromR() {
  SplitSampler::State seed;
  for (std::uint64_t& word : seed) {
    const std::uint64_t high = WordFromR();
    word = (high << 32) | WordFromR();
  }
  return SplitSampler(SeededState(seed));
}

namespace {

SEXP EnterRandomScope(void*) {
  Rcpp::internal::enterRNGScope();
  return R_NilValue;
}

SEXP ExitRandomScope(void*) {
  Rcpp::internal::exitRNGScope();
  return R_NilValue;
}

SEXP IgnoreError(SEXP, void*) { return R_NilValue; }

}  // namespace

RandomNumberScope::RandomNumberScope(bool open) : open_(open) {
  if (open_) Rcpp::unwindProtect(EnterRandomScope, nullptr);
}

RandomNumberScope::~RandomNumberScope() {
  if (open_) R_tryCatchError(ExitRandomScope, nullptr, IgnoreError, nullptr);
}

void RandomNumberScope::Close() {
  if (!open_) return;
  open_ = false;
  Rcpp::unwindProtect(ExitRandomScope, nullptr);
}

SplitSampler SamplerFromRScoped() {
  RandomNumberScope scope;
  const SplitSampler sampler = SamplerFromR();
  scope.Close();
  return sampler;
}

double UniformFromRScoped() {
  RandomNumberScope scope;
  const double u = unif_rand();
  scope.Close();
  return u;
}

#include "strict_fp_end.h"
