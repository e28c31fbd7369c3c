// Random assignments of the pooled sample to k samples of the given sizes: how many of B, drawn
// by a sampler seeded from R's generator, have a statistic at least that of the observed
// assignment; or, drawn sequentially, how many of at least `least` and at most `most`, stopping
// after `least` at the `stop`-th.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"
#include "split_sampler.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

SplitDraws DrawAssignments(const PooledSamples& pooled, SplitSampler& sampler, int least, int most,
                           double stop, InterruptPoll& poll) {
  const int n = static_cast<int>(pooled.group.size());
  const std::vector<int>& size = pooled.sizes;
  if (n < 2 || most <= 0 || std::count(size.begin(), size.end(), 0) > 0) return {0.0, 0.0};
  const double n2 = static_cast<double>(n) * n;
  const double threshold = AtLeastThreshold(
      AssignmentGapSum(pooled.gaps, pooled.group, size) / n2, pooled.positive);
  // the largest sample takes the positions left over, so only the others are drawn
  const int largest = static_cast<int>(std::max_element(size.begin(), size.end()) - size.begin());
  const int drawn = n - size[largest];
  std::vector<int> owner;
  for (std::size_t i = 0; i < size.size(); ++i) {
    if (static_cast<int>(i) != largest) owner.insert(owner.end(), size[i], static_cast<int>(i));
  }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> labels(n, largest);
  double count = 0.0;
  int b = 0;
  for (; b < most && !(b >= least && count >= stop); ++b) {
    // the first `drawn` entries of `order`: the positions of the samples other than the largest
    ShuffleFirst(sampler, order, drawn,
                 [&labels, &owner](int i, int position) { labels[position] = owner[i]; });
    count += AssignmentGapSum(pooled.gaps, labels, size) / n2 >= threshold;
    for (int i = 0; i < drawn; ++i) labels[order[i]] = largest;
    // a pass of O(1) per gap, after O(k) set-up
    poll.Add(static_cast<double>(n) + size.size());
  }
  return {count, static_cast<double>(b)};
}

}  // namespace

SplitDraws KSampleDrawsOf(const PooledSamples& pooled, SplitSampler& sampler, int least, int most,
                          double stop, InterruptPoll& poll) {
  return DrawAssignments(pooled, sampler, least, most, stop, poll);
}

Rcpp::NumericVector KSampleSequentialCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes,
                                           int least, int most, double stop) {
  // seeded first, so that every call takes the same eight draws of R's generator
  SplitSampler sampler = SamplerFromR();
  InterruptPoll poll(kInterruptInterval);
  const SplitDraws drawn =
      DrawAssignments(SortedPooledSamples(values, sizes), sampler, least, most, stop, poll);
  return Rcpp::NumericVector::create(drawn.count, drawn.draws);
}

double KSampleRandomCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int B) {
  return KSampleSequentialCount(values, sizes, B, B, 0.0)[0];
}

#include "strict_fp_end.h"
