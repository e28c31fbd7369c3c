// Random splits of the pooled sample: how many of B splits, drawn by a sampler seeded from R's
// generator, have a statistic at least that of the observed split; or, drawn sequentially, how
// many of at least `least` and at most `most` splits, stopping after `least` at the `stop`-th.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"
#include "split_sampler.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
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

// Polls within a split only where `within` (pooled samples of more than kPollChunk values): a
// poll of R anywhere in the loop over the splits halved its speed on small samples, so those
// take an instance without one.
template <bool within>
SplitDraws DrawSplitsPolling(const PooledSample& pooled, SplitSampler& sampler, int least,
                             int most, double stop, InterruptPoll& poll) {
  const int n = pooled.p + pooled.q;
  if (pooled.p == 0 || pooled.q == 0 || most <= 0) return {0.0, 0.0};
  // T is symmetric in the two samples: the split is drawn as the positions of the smaller one
  const int k = std::min(pooled.p, pooled.q);
  const double divisor = static_cast<double>(pooled.p) * pooled.q * n;
  const double threshold = AtLeastThreshold(ObservedGapSum(pooled) / divisor, pooled.positive);
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::vector<unsigned char> chosen(n, 0);
  const double* gaps = pooled.gaps.data();
  const unsigned char* marks = chosen.data();
  double count = 0.0;
  int b = 0;
  for (; b < most && !(b >= least && count >= stop); ++b) {
    // the first k entries of `order`: the positions of the smaller sample
    ShuffleFirst(sampler, order, k, [&chosen](int, int position) { chosen[position] = 1; });
    // one split of a large pooled sample runs for seconds: its positions in blocks, a poll
    // between them; the sum runs on from block to block in the order of the positions
    PartialSum partial{0.0, 0};
    if (within) {
      for (int first = 1; first < n; first += static_cast<int>(kPollChunk)) {
        const int last = static_cast<int>(std::min<std::ptrdiff_t>(n, first + kPollChunk));
        partial = AddPositions(gaps, marks, n, k, first, last, partial);
        if (last < n) PollInterrupt();
      }
    } else {
      partial = AddPositions(gaps, marks, n, k, 1, n, partial);
    }
    const double sum = partial.sum;
    count += sum / divisor >= threshold;
    // one pass over a byte per value, cheaper than k scattered stores
    std::fill(chosen.begin(), chosen.end(), 0);
    poll.Add(n);
  }
  return {count, static_cast<double>(b)};
}

SplitDraws DrawSplits(const PooledSample& pooled, SplitSampler& sampler, int least, int most,
                      double stop, InterruptPoll& poll) {
  if (pooled.p + pooled.q > kPollChunk) {
    return DrawSplitsPolling<true>(pooled, sampler, least, most, stop, poll);
  }
  return DrawSplitsPolling<false>(pooled, sampler, least, most, stop, poll);
}

}  // namespace

double RandomSplitCountOf(const PooledSample& pooled, SplitSampler& sampler, int B,
                          InterruptPoll& poll) {
  return DrawSplits(pooled, sampler, B, B, 0.0, poll).count;
}

double RandomSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y, int B) {
  // seeded first, so that every call takes the same eight draws of R's generator
  SplitSampler sampler = SamplerFromR();
  InterruptPoll poll(kInterruptInterval);
  return RandomSplitCountOf(SortedPooledSample(x, y), sampler, B, poll);
}

SplitDraws SequentialSplitCountOf(const PooledSample& pooled, SplitSampler& sampler, int least,
                                  int most, double stop, InterruptPoll& poll) {
  return DrawSplits(pooled, sampler, least, most, stop, poll);
}

Rcpp::NumericVector SequentialSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y,
                                         int least, int most, double stop) {
  SplitSampler sampler = SamplerFromR();
  InterruptPoll poll(kInterruptInterval);
  const SplitDraws drawn = DrawSplits(SortedPooledSample(x, y), sampler, least, most, stop, poll);
  return Rcpp::NumericVector::create(drawn.count, drawn.draws);
}

#include "strict_fp_end.h"
