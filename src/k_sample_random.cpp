// Random assignments of the pooled sample to k samples of the given sizes: how many of B, each
// drawn with R's generator, have a statistic at least that of the observed assignment.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"

#include <R_ext/Random.h>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

double KSampleRandomCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int B) {
  const PooledSamples pooled = SortedPooledSamples(values, sizes);
  const int n = static_cast<int>(values.size());
  const std::vector<int>& size = pooled.sizes;
  if (n < 2 || B <= 0 || std::count(size.begin(), size.end(), 0) > 0) return 0.0;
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
  InterruptPoll poll(kInterruptInterval);
  double count = 0.0;
  for (int b = 0; b < B; ++b) {
    // a partial shuffle: the first `drawn` entries of `order` become a uniformly random
    // arrangement of distinct positions, whatever order the earlier draws left behind
    for (int i = 0; i < drawn; ++i) {
      const int j = i + static_cast<int>(R_unif_index(static_cast<double>(n - i)));
      std::swap(order[i], order[j]);
      labels[order[i]] = owner[i];
      if (i % kDrawsPerPoll == kDrawsPerPoll - 1) PollInterrupt();
    }
    // AssignmentGapSum() polls within one assignment of a large pooled sample
    count += AssignmentGapSum(pooled.gaps, labels, size) / n2 >= threshold;
    for (int i = 0; i < drawn; ++i) {
      labels[order[i]] = largest;
      if (i % kDrawsPerPoll == kDrawsPerPoll - 1) PollInterrupt();
    }
    poll.Add(static_cast<double>(n) * size.size());
  }
  return count;
}

#include "strict_fp_end.h"
