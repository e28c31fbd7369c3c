// The sampler's raw draws, for the tests: its outputs and states from a given state, bounded
// integers, and the splits exactly as the random-split and random-assignment passes draw them.
#include "strict_fp.h"

#include <Rcpp.h>

#include "sorvane.h"
#include "split_sampler.h"

#include <cinttypes>
#include <cstdio>
#include <numeric>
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
  for (int j = 0; j < jumps; ++j) sampler.Jump();
  Rcpp::CharacterMatrix out(count, 5);
  for (int i = 0; i < count; ++i) {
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

Rcpp::IntegerMatrix SamplerSplits(int n, int k, int B) {
  if (n < 0 || k < 0 || k > n || B < 0) {
    throw std::invalid_argument("expects 0 <= k <= n and B >= 0");
  }
  SplitSampler sampler = SamplerFromR();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  Rcpp::IntegerMatrix out(k, B);
  for (int b = 0; b < B; ++b) {
    ShuffleFirst(sampler, order, k, [&out, b](int i, int position) { out(i, b) = position + 1; });
  }
  return out;
}

#include "strict_fp_end.h"
