// The fourth central moment of T_k over all assignments of the pooled values to samples of the
// given sizes, in one pass over the gaps after the sort, for the four-moment refinement of the
// gamma approximation.
#include "strict_fp.h"

#include "fourth_kernels.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <vector>

double KSampleFourthMoment(Rcpp::NumericVector values, Rcpp::IntegerVector sizes) {
  return KSampleFourthMomentOf(SortedPooledSamples(values, sizes));
}

double KSampleFourthMomentOf(const PooledSamples& pooled) {
  const double n = pooled.group.size();
  if (pooled.gaps.empty() || pooled.positive == 0) return 0.0;
  // the kernel holds from 8 pooled values; below that the assignments are few
  if (n < 8) return CentralFourthMoment(EnumeratedAssignmentStatistics(pooled));
  const SizeImbalance imbalance = SampleSizeImbalance(pooled.sizes, n);
  double quad[2][3][3][2];
  KSampleQuadKernel(n, pooled.sizes.size(), imbalance.s1, imbalance.s2, imbalance.s3, quad);
  return FourfoldGapSum(pooled.gaps, n, quad);
}

#include "strict_fp_end.h"
