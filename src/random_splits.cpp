// Random splits of the pooled sample: how many of B splits, drawn by a sampler seeded from R's
// generator, have a statistic at least that of the observed split; or, drawn sequentially, how
// many of at least `least` and at most `most` splits, stopping after `least` at the `stop`-th.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "random_draws.h"
#include "sorvane.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "threads.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The gap sum of one split over positions first..last - 1, continued from `from`: `below`
// counts the chosen positions before the current one.
struct PartialSum {
  double sum;
  std::int64_t below;
};

PartialSum AddPositions(const double* gaps, const unsigned char* chosen, std::int64_t n,
                        std::int64_t k, int first, int last, PartialSum from) {
  double sum = from.sum;
  std::int64_t below = from.below;
  for (int pos = first; pos < last; ++pos) {
    below += chosen[pos - 1];
    // N a - k i in exact integer arithmetic, rounded once: cheaper than in doubles
    sum += GapTerm(gaps[pos - 1], static_cast<double>(n * below - k * std::int64_t{pos}));
  }
  return {sum, below};
}

// The same for two splits at once: each sum in its own order, the two chains of additions
// overlapping.
void AddPositionsOfTwo(const double* gaps, const unsigned char* chosen_a,
                       const unsigned char* chosen_b, std::int64_t n, std::int64_t k, int first,
                       int last, PartialSum& a, PartialSum& b) {
  double sum_a = a.sum, sum_b = b.sum;
  std::int64_t below_a = a.below, below_b = b.below;
  for (int pos = first; pos < last; ++pos) {
    below_a += chosen_a[pos - 1];
    below_b += chosen_b[pos - 1];
    const std::int64_t at = k * std::int64_t{pos};
    sum_a += GapTerm(gaps[pos - 1], static_cast<double>(n * below_a - at));
    sum_b += GapTerm(gaps[pos - 1], static_cast<double>(n * below_b - at));
  }
  a = {sum_a, below_a};
  b = {sum_b, below_b};
}

// The splits as labellings for RandomDraws(): T is symmetric in the two samples, so a split is
// drawn as the positions of the smaller one, marked in a byte per value.
class SplitLabelling {
 public:
  struct Scratch {
    std::vector<unsigned char> chosen;
    PartialSum partial;
  };
  explicit SplitLabelling(const PooledSample& pooled)
      : gaps_(pooled.gaps.data()),
        n_(pooled.p + pooled.q),
        k_(std::min(pooled.p, pooled.q)),
        divisor_(static_cast<double>(pooled.p) * pooled.q * n_),
        threshold_(AtLeastThreshold(ObservedGapSum(pooled) / divisor_, pooled.positive)) {}
  int Size() const { return static_cast<int>(n_); }
  int Drawn() const { return static_cast<int>(k_); }
  Scratch NewScratch() const { return {std::vector<unsigned char>(n_, 0), {0.0, 0}}; }
  void Begin(Scratch& s) const { s.partial = {0.0, 0}; }
  void Take(Scratch& s, int, int position) const { s.chosen[position] = 1; }
  // the sum runs on from chunk to chunk in the order of the positions
  void AddGaps(Scratch& s, int first, int last) const {
    s.partial = AddPositions(gaps_, s.chosen.data(), n_, k_, first, last, s.partial);
  }
  static constexpr bool kInPairs = true;
  void AddGapsOfTwo(Scratch& a, Scratch& b, int first, int last) const {
    AddPositionsOfTwo(gaps_, a.chosen.data(), b.chosen.data(), n_, k_, first, last, a.partial,
                      b.partial);
  }
  bool Finish(Scratch& s, const std::vector<int>&, std::int64_t) const {
    // one pass over a byte per value, cheaper than k scattered stores
    std::fill(s.chosen.begin(), s.chosen.end(), 0);
    return s.partial.sum / divisor_ >= threshold_;
  }

 private:
  const double* gaps_;
  std::int64_t n_;
  std::int64_t k_;
  double divisor_;
  double threshold_;
};

DrawCounts DrawSplits(const PooledSample& pooled, const SplitSampler& sampler, int least,
                      int most, double stop, int threads, InterruptPoll& poll) {
  if (pooled.p == 0 || pooled.q == 0 || most <= 0) return {0.0, 0.0};
  return RandomDraws(SplitLabelling(pooled), sampler, least, most, stop, threads, poll);
}

}  // namespace

double RandomSplitCountOf(const PooledSample& pooled, SplitSampler& sampler, int B,
                          InterruptPoll& poll, int threads) {
  if (threads <= 0) threads = PassThreads();
  return DrawSplits(pooled, sampler, B, B, 0.0, threads, poll).count;
}

double RandomSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y, int B) {
  // seeded first, so that every call takes the same eight draws of R's generator
  SplitSampler sampler = SamplerFromR();
  InterruptPoll poll(kInterruptInterval);
  return RandomSplitCountOf(SortedPooledSample(x, y), sampler, B, poll);
}

SplitDraws SequentialSplitCountOf(const PooledSample& pooled, SplitSampler& sampler, int least,
                                  int most, double stop, InterruptPoll& poll, int threads) {
  if (threads <= 0) threads = PassThreads();
  const DrawCounts drawn = DrawSplits(pooled, sampler, least, most, stop, threads, poll);
  return {drawn.count, drawn.draws};
}

Rcpp::NumericVector SequentialSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y,
                                         int least, int most, double stop) {
  SplitSampler sampler = SamplerFromR();
  InterruptPoll poll(kInterruptInterval);
  const DrawCounts drawn =
      DrawSplits(SortedPooledSample(x, y), sampler, least, most, stop, PassThreads(), poll);
  return Rcpp::NumericVector::create(drawn.count, drawn.draws);
}

#include "strict_fp_end.h"
