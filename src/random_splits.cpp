// Random splits of the pooled sample: how many of B splits, each drawn with R's generator, have a
// statistic at least that of the observed split.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"

#include <R_ext/Random.h>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

double RandomSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y, int B) {
  const PooledSample pooled = SortedPooledSample(x, y);
  const int n = pooled.p + pooled.q;
  if (pooled.p == 0 || pooled.q == 0 || B <= 0) return 0.0;
  // T is symmetric in the two samples: the split is drawn as the positions of the smaller one
  const int k = std::min(pooled.p, pooled.q);
  const double divisor = static_cast<double>(pooled.p) * pooled.q * n;
  const double threshold = AtLeastThreshold(ObservedGapSum(pooled) / divisor, pooled.positive);
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::vector<unsigned char> chosen(n, 0);
  InterruptPoll poll(kInterruptInterval);
  double count = 0.0;
  for (int b = 0; b < B; ++b) {
    // a partial shuffle: the first k entries of `order` become a uniformly random k-subset,
    // whatever order the earlier draws left behind
    for (int i = 0; i < k; ++i) {
      const int j = i + static_cast<int>(R_unif_index(static_cast<double>(n - i)));
      std::swap(order[i], order[j]);
      chosen[order[i]] = 1;
      if (i % kDrawsPerPoll == kDrawsPerPoll - 1) PollInterrupt();
    }
    double sum = 0.0;
    double below = 0.0;
    for (int pos = 1; pos < n; ++pos) {
      below += chosen[pos - 1];
      sum += GapTerm(pooled.gaps[pos - 1], n * below - static_cast<double>(k) * pos);
      // one split of a large pooled sample runs for seconds
      if (pos % kPollChunk == 0) PollInterrupt();
    }
    count += sum / divisor >= threshold;
    for (int i = 0; i < k; ++i) {
      chosen[order[i]] = 0;
      if (i % kDrawsPerPoll == kDrawsPerPoll - 1) PollInterrupt();
    }
    poll.Add(n);
  }
  return count;
}

#include "strict_fp_end.h"
