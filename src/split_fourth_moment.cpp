// The fourth central moment of T over all splits of the pooled sample, in one pass over the gaps
// after the sort. The gamma approximation uses three moments; the fourth tells how much of the
// spread comes from the one dominant direction of the split distribution.
#include "strict_fp.h"

#include "fourth_kernels.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <vector>

double PooledFourthMoment(const PooledSample& pooled) {
  const double n = static_cast<double>(pooled.p) + pooled.q;
  if (pooled.gaps.empty() || pooled.positive == 0) return 0.0;
  // the kernel holds from 8 pooled values; below that the splits are few
  if (n < 8) return CentralFourthMoment(EnumeratedSplitStatistics(pooled));
  double quad[2][3][3][2];
  PermutationQuadKernel(pooled.p, pooled.q, quad);
  return FourfoldGapSum(pooled.gaps, n, quad);
}

double SplitFourthMoment(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  return PooledFourthMoment(SortedPooledSample(x, y));
}

#include "strict_fp_end.h"
