// The k-sample statistic of the pooled sample and its moments over random assignments of the
// pooled values to samples of the given sizes, in one pass over the gaps after the sort.
#include "strict_fp.h"

#include "null_kernels.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <algorithm>
#include <array>
#include <vector>

Rcpp::NumericVector KSamplePooledSums(Rcpp::NumericVector values, Rcpp::IntegerVector sizes) {
  const SplitSums s = KSampleSumsOf(SortedPooledSamples(values, sizes));
  return Rcpp::NumericVector::create(
      Rcpp::_["statistic"] = s.statistic, Rcpp::_["scale"] = s.scale,
      Rcpp::_["top_share"] = s.top_share, Rcpp::_["mean"] = s.permutation[0],
      Rcpp::_["variance"] = s.permutation[1], Rcpp::_["third"] = s.permutation[2]);
}

SplitSums KSampleSumsOf(const PooledSamples& pooled) {
  const double n = pooled.group.size();
  const double k = pooled.sizes.size();
  const SizeImbalance imbalance = SampleSizeImbalance(pooled.sizes, n);
  const bool kernels_valid = n >= 6;
  const NullKernels kernels =
      kernels_valid ? KSampleKernels(n, k, imbalance.s1, imbalance.s2) : NullKernels{};
  const std::array<double, 3> own = OwnVarianceCoefficients(kernels);
  const GapMomentSums gap_sums = NullMomentSums(pooled.gaps, n, own.data());
  const double statistic =
      pooled.gaps.empty() ? 0.0
                          : AssignmentGapSum(pooled.gaps, pooled.group, pooled.sizes) / (n * n);
  std::array<double, 3> moments = {0.0, 0.0, 0.0};
  if (pooled.positive == 0) {
    // every assignment has T = 0
  } else if (kernels_valid) {
    const std::array<double, 2> central = CentralMoments(gap_sums.sums, kernels);
    // E[Y_j] = (k - 1) N / (N - 1) u (1 - u)
    moments = {(k - 1) * (n / (n - 1)) * gap_sums.sums[1][0], central[0], central[1]};
  } else {
    moments = MeanAndCentralMoments(EnumeratedAssignmentStatistics(pooled));
  }
  SplitSums out;
  out.statistic = statistic;
  out.scale = pooled.scale;
  out.top_share = gap_sums.top > 0 ? gap_sums.top / moments[1] : 0.0;
  out.permutation = moments;
  out.resampling = {0.0, 0.0, 0.0};
  return out;
}

#include "strict_fp_end.h"
