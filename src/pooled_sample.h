// The sorted pooled sample that the test's passes share: both samples sorted, merged and divided
// by a power of two, kept as the gaps between neighbouring values and the counts of x below them.
#ifndef SORVANE_POOLED_SAMPLE_H
#define SORVANE_POOLED_SAMPLE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

#include <vector>

// With z_1 <= ... <= z_N the pooled values divided by `scale` (the largest power of two at or
// below their largest magnitude, 1 when that is 0): gaps[k - 1] = z_k+1 - z_k and
// from_x[k - 1] = a_k, the number of elements of x among z_1..z_k, for k = 1..N-1. Ties between
// the samples put x first. `positive` counts the gaps of positive width.
struct PooledSample {
  std::vector<double> gaps;
  std::vector<int> from_x;
  double scale;
  int p;
  int q;
  int positive;
};

// Sorts the two samples (a radix sort of their bit patterns, which orders every double, NaN
// included, without undefined behaviour) and merges them. Any values and lengths are accepted:
// NaN and Inf flow into the gaps, and an empty pooled sample has no gaps.
PooledSample SortedPooledSample(Rcpp::NumericVector x, Rcpp::NumericVector y);

// The term of one gap in the statistic of a split, before the division by p q N: the gap times
// the squared excess N a_k - p k. Every pass forms it so, and sums the terms in the order of the
// gaps, so that equal splits give equal sums to the bit.
inline double GapTerm(double gap, double excess) { return gap * excess * excess; }

// sum_k GapTerm(d_k, N a_k - p k) over the gaps of the observed split.
double ObservedGapSum(const PooledSample& pooled);

// Splits whose statistic is within the rounding of a sum of this many terms of the observed one
// count as at least as large: t (1 - max(positive gaps, 16) eps), the rule of the R version.
double AtLeastThreshold(double statistic, int positive);

#endif
