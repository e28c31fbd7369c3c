// The sampler's raw draws, for the tests: its outputs and states from a given state, bounded
// integers, and the splits exactly as the random-split and random-assignment passes draw them
// (in their blocks, on any number of threads).
#include "strict_fp.h"

#include <Rcpp.h>

#include "interrupt.h"
#include "random_draws.h"
#include "sorvane.h"
#include "split_sampler.h"
#include "threads.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string Hex(std::uint64_t word) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, word);
  return text;
}

}  // namespace

Rcpp::CharacterMatrix SamplerSteps(Rcpp::CharacterVector state, int jumps, int count) {
  if (state.size() != 4 || jumps < 0 || count < 0) {
    throw std::invalid_argument("expects four hexadecimal words and counts of at least 0");
  }
  SplitSampler::State s;
  for (int i = 0; i < 4; ++i) s[i] = std::stoull(std::string(state[i]), nullptr, 16);
  SplitSampler sampler(s);
  // a jump takes 256 steps of the generator; a row, a few string allocations
  InterruptPoll poll(kInterruptInterval);
  for (int j = 0; j < jumps; ++j) {
    sampler.Jump();
    poll.Add(256);
  }
  Rcpp::CharacterMatrix out(count, 5);
  for (int i = 0; i < count; ++i) {
    poll.Add(64);
    out(i, 0) = Hex(sampler.Next());
    for (int w = 0; w < 4; ++w) out(i, w + 1) = Hex(sampler.state()[w]);
  }
  return out;
}

Rcpp::NumericVector SamplerBelow(double bound, int count) {
  if (!(bound >= 1 && bound <= 4294967295.0) || bound != static_cast<std::uint32_t>(bound) ||
      count < 0) {
    throw std::invalid_argument("expects a whole bound in [1, 2^32) and a count of at least 0");
  }
  SplitSampler sampler = SamplerFromR();
  Rcpp::NumericVector out(count);
  for (double& value : out) value = sampler.Below(static_cast<std::uint32_t>(bound));
  return out;
}

namespace {

// Records each draw's first k entries of `order` (from 1) in its column of `out`: the draws of
// the passes, in their blocks and streams, with no statistic.
class RecordedDraws {
 public:
  struct Scratch {};
  RecordedDraws(int n, int k, int* out) : n_(n), k_(k), out_(out) {}
  int Size() const { return n_; }
  int Drawn() const { return k_; }
  static constexpr bool kInPairs = false;  // Finish() reads the order
  Scratch NewScratch() const { return {}; }
  void Begin(Scratch&) const {}
  void Take(Scratch&, int, int) const {}
  void AddGaps(Scratch&, int, int) const {}
  bool Finish(Scratch&, const std::vector<int>& order, std::int64_t draw) const {
    int* column = out_ + draw * k_;
    for (int i = 0; i < k_; ++i) column[i] = order[i] + 1;
    return false;
  }

 private:
  int n_;
  int k_;
  int* out_;
};

}  // namespace

Rcpp::IntegerMatrix SamplerSplits(int n, int k, int B) {
  if (n < 0 || k < 0 || k > n || B < 0) {
    throw std::invalid_argument("expects 0 <= k <= n and B >= 0");
  }
  const SplitSampler sampler = SamplerFromR();
  Rcpp::IntegerMatrix out(k, B);
  InterruptPoll poll(kInterruptInterval);
  RandomDraws(RecordedDraws(n, k, out.begin()), sampler, B, B, 0.0, PassThreads(), poll);
  return out;
}

#include "strict_fp_end.h"
