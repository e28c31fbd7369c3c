// The statistic of the pooled sample and its moments under both nulls, in one pass over the
// gaps after the sort (pooled_sums() of tests/testthat/helper-pooled.R is its R version).
#include "strict_fp.h"

#include "null_kernels.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Turns the sorted gaps into T and the mean, variance and third central moment under splits and
// under resampling. NullMomentSums() sweeps the gaps once for sums that both nulls share, and
// CentralMoments() weights them by each null's kernels. Everything stays in units of the pooled
// sample divided by its scale.
SplitSums PooledSampleSums(const PooledSample& pooled, bool resampling_asked) {
  const double p = pooled.p;
  const double q = pooled.q;
  const double n = p + q;
  const std::size_t count = pooled.gaps.size();
  // Below six values the kernels stay zero, so `top` is zero too, and the split moments come from
  // enumeration, at most 10 splits for n = 5.
  const bool kernels_valid = n >= 6;
  const NullKernels split_kernels = kernels_valid ? PermutationKernels(p, q) : NullKernels{};
  const std::array<double, 3> own = OwnVarianceCoefficients(split_kernels);
  const GapMomentSums gap_sums = NullMomentSums(pooled.gaps, n, own.data());
  const MomentSums& sums = gap_sums.sums;
  const double top = gap_sums.top;
  // T summed block by block, as the moments' pass visits the gaps
  double statistic = 0.0;
  for (std::size_t first = 0; first < count; first += kGapBlock) {
    const std::size_t size = std::min(kGapBlock, count - first);
    double gap_sum = 0.0;
    for (std::size_t k = first + 1; k <= first + size; ++k) {
      // With p = 2, q = 3 and one x among the two smallest values, the second argument is 5 * 1 -
      // 2 * 2 = 1.
      gap_sum += GapTerm(pooled.gaps[k - 1], n * pooled.from_x[k - 1] - p * static_cast<double>(k));
    }
    statistic += gap_sum / (p * q * n);
  }

  const double resampling_mean = sums[1][0];
  const std::array<double, 2> resampling =
      resampling_asked ? CentralMoments(sums, ResamplingKernels(p, q)) : std::array<double, 2>{};
  std::array<double, 3> permutation;
  if (kernels_valid) {
    const std::array<double, 2> central = CentralMoments(sums, split_kernels);
    // Drawing without replacement raises the mean by n / (n - 1), 1.2 at n = 6.
    permutation = {resampling_mean * (n / (n - 1)), central[0], central[1]};
  } else {
    // With all gaps zero every split gives T = 0, so nothing is enumerated.
    permutation = pooled.positive == 0 ? std::array<double, 3>{0.0, 0.0, 0.0}
                                       : MeanAndCentralMoments(EnumeratedSplitStatistics(pooled));
  }
  if (count == 0) permutation = {0.0, 0.0, 0.0};
  SplitSums out;
  out.statistic = statistic;
  out.scale = pooled.scale;
  // The largest variance of a single gap's term relative to the variance of T; the guard avoids 0
  // / 0 when all values are tied.
  out.top_share = top > 0 ? top / permutation[1] : 0.0;
  out.permutation = permutation;
  out.resampling = {resampling_asked ? resampling_mean : 0.0, count == 0 ? 0.0 : resampling[0],
                    count == 0 ? 0.0 : resampling[1]};
  return out;
}

Rcpp::NumericVector PooledSums(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  const SplitSums s = PooledSampleSums(SortedPooledSample(x, y));
  // To return to the data's units, means scale by `scale`, variances by its square and third
  // moments by its cube.
  return Rcpp::NumericVector::create(
      Rcpp::_["statistic"] = s.statistic, Rcpp::_["scale"] = s.scale,
      Rcpp::_["top_share"] = s.top_share, Rcpp::_["permutation_mean"] = s.permutation[0],
      Rcpp::_["permutation_variance"] = s.permutation[1],
      Rcpp::_["permutation_third"] = s.permutation[2],
      Rcpp::_["resampling_mean"] = s.resampling[0],
      Rcpp::_["resampling_variance"] = s.resampling[1],
      Rcpp::_["resampling_third"] = s.resampling[2]);
}

#include "strict_fp_end.h"
