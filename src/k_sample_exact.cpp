// Every assignment of the pooled sample to k samples of the given sizes: how many have a
// statistic at least that of the observed one.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <algorithm>
#include <functional>
#include <vector>

double KSampleExactCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes) {
  return KSampleExactCountOf(SortedPooledSamples(values, sizes));
}

double KSampleExactCountOf(const PooledSamples& pooled) {
  const int n = static_cast<int>(pooled.group.size());
  const std::vector<int>& size = pooled.sizes;
  const std::size_t k = size.size();
  if (n < 2 || std::count(size.begin(), size.end(), 0) > 0) return 0.0;
  const double n2 = static_cast<double>(n) * n;
  const double threshold = AtLeastThreshold(
      AssignmentGapSum(pooled.gaps, pooled.group, size) / n2, pooled.positive);
  // The assignments as the distinct arrangements of the labels, in lexicographic order. Each
  // step changes a suffix of the arrangement only, so the state of the squares and the partial
  // sums of the gap terms before each position are kept, and recomputed from the first changed
  // position on; the sums are formed in the order of AssignmentGapSum(), from the same terms,
  // so each is that function's value.
  std::vector<int> labels;
  for (std::size_t i = 0; i < k; ++i) labels.insert(labels.end(), size[i], static_cast<int>(i));
  const SquaresDesign design = DesignSquares(size);
  // samples[j k + i]: sample i after positions < j; squares[j]: L U_j of those positions
  std::vector<SampleSquares> samples = design.empty;
  samples.resize(n * k);
  std::vector<GapSquares> squares(n, GapSquares{0, 0, 0});
  std::vector<double> partial(n, 0.0);      // partial[j]: the terms of gaps 1..j
  InterruptPoll poll(kInterruptInterval);
  double count = 0.0;
  int changed = 0;
  do {
    for (int j = changed + 1; j < n; ++j) {
      std::copy_n(&samples[(j - 1) * k], k, &samples[j * k]);
      squares[j] = squares[j - 1];
      const int g = labels[j - 1];
      AddToSquares(squares[j], samples[j * k + g], design.steps[g], design, j - 1);
      partial[j] = partial[j - 1] + AssignmentGapTerm(pooled.gaps[j - 1], squares[j], design);
    }
    count += partial[n - 1] / n2 >= threshold;
    poll.Add(static_cast<double>(n - changed) * k);
    // the first position that std::next_permutation() changes: the one before the longest
    // non-increasing suffix
    const auto suffix = std::is_sorted_until(labels.rbegin(), labels.rend());
    changed = static_cast<int>(labels.rend() - suffix) - 1;
  } while (std::next_permutation(labels.begin(), labels.end()));
  return count;
}

#include "strict_fp_end.h"
