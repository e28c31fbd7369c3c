// The sorted pooled sample that the test's passes share: both samples sorted, merged and divided
// by a power of two, kept as the gaps between neighbouring values and the counts of x below them.
#ifndef SORVANE_POOLED_SAMPLE_H
#define SORVANE_POOLED_SAMPLE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

#include <array>
#include <vector>

#include "null_kernels.h"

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

// The same from the p values at x and the q values at y: the one pooled sample of every pass,
// whether its samples come as R vectors or as the values of a row.
PooledSample SortedPooledSample(const double* x, int p, const double* y, int q);

// The term of one gap in the statistic of a split, before the division by p q N: the gap times
// the squared excess N a_k - p k. Every pass forms it so, and sums the terms in the order of the
// gaps, so that equal splits give equal sums to the bit.
inline double GapTerm(double gap, double excess) { return gap * excess * excess; }

// The statistics of every split of a small pooled sample (at most 16 values), in the units of
// the sorted pooled sample.
std::vector<double> EnumeratedSplitStatistics(const PooledSample& pooled);

// sum_k GapTerm(d_k, N a_k - p k) over the gaps of the observed split.
double ObservedGapSum(const PooledSample& pooled);

// Splits whose statistic is within the rounding of a sum of this many terms of the observed one
// count as at least as large: t (1 - max(positive gaps, 16) eps), the rule of the R version.
double AtLeastThreshold(double statistic, int positive);

// k pooled samples, given as one vector of values and the sizes of its consecutive parts: the
// values sorted and divided by `scale` as for two samples, with `group[j]` the sample (0-based)
// of the j-th smallest value. Ties between samples put the lower sample first.
struct PooledSamples {
  std::vector<double> gaps;
  std::vector<int> group;
  std::vector<int> sizes;
  double scale;
  int positive;
};

// Sizes that are negative or do not add up to the length of `values` are an error (an
// exception); a size of 0 is allowed and gives NaN in the statistics.
PooledSamples SortedPooledSamples(Rcpp::NumericVector values, Rcpp::IntegerVector sizes);

// The statistics T_k of every assignment of a small pooled sample (at most 16 values) to samples
// of its sizes, in the units of the sorted pooled sample.
std::vector<double> EnumeratedAssignmentStatistics(const PooledSamples& pooled);

// The imbalance of k sample sizes that add up to N, on which the k-sample kernels depend:
// s_j = sum_i d_i^j with d_i = N / n_i - k, s1 formed as sum (N - k n_i)^2 / (N n_i), a sum of
// positive terms.
struct SizeImbalance {
  double s1;
  double s2;
  double s3;
};
SizeImbalance SampleSizeImbalance(const std::vector<int>& sizes, double n);

// N^2 T_k of a labelling of the sorted pooled sample, `group` giving the sample of each
// position: sum_j d_j sum_i (N c_ij - n_i j)^2 / n_i over the gaps j, c_ij counting sample i
// among the first j positions. Every k-sample pass sums it in this order, so that equal
// labellings give equal sums to the bit.
double AssignmentGapSum(const std::vector<double>& gaps, const std::vector<int>& group,
                        const std::vector<int>& sizes);

// The term of gap j in AssignmentGapSum(), from the counts c_ij of each sample before it and the
// pooled size N.
double AssignmentGapTerm(double gap, const int* counts, const std::vector<int>& sizes, double n,
                         int j);

// Sums over the gaps, in the basis f_a(u) = u^a (1 - u)^(2 - a) of the null kernels, from which
// the variance and the central third moment of either statistic follow for any kernels. Columns
// of the sums of d f_b(u) times: 1, L_1, L_2, then L_a R_c and d^2 f_a f_c for
// (a, c) = (1, 0), (1, 1), (2, 0), (2, 1), with L and R prefix and suffix sums of d f that count
// the gap itself by half.
constexpr int kMomentColumns = 11;
using MomentSums = std::array<std::array<double, kMomentColumns>, 3>;

struct GapMomentSums {
  MomentSums sums;
  double top;  // the largest variance of one gap's term, d^2 C2(u, u)
};

// The sums for the gaps of N pooled values; `own` holds the coefficients of
// u v^3, u^2 v^2 and u^3 v (v = 1 - u) in C2(u, u).
GapMomentSums NullMomentSums(const std::vector<double>& gaps, double n, const double own[3]);

// The variance and the central third moment of the statistic from the sums and a null's kernels.
std::array<double, 2> CentralMoments(const MomentSums& sums, const NullKernels& kernels);

// The coefficients `own` of NullMomentSums() for a null's kernels.
std::array<double, 3> OwnVarianceCoefficients(const NullKernels& kernels);

// The mean, variance and central third moment of equally likely values (the statistics of every
// split or assignment of a small pooled sample).
std::array<double, 3> MeanAndCentralMoments(const std::vector<double>& values);

// The fourth central moment of equally likely values.
double CentralFourthMoment(const std::vector<double>& values);

// The fourth central moment of a statistic over the gaps of N pooled values: the sum over all
// ordered 4-tuples of gaps of d_a d_b d_c d_e C4 at the sorted points u = k / N, for a null's
// fourth-order kernel C4 = sum quad[a1 - 1][a2][a3][a4] f_a1 f_a2 f_a3 f_a4.
double FourfoldGapSum(const std::vector<double>& gaps, double n, const double quad[2][3][3][2]);

// Gaps are visited in blocks of this many, the statistic summed within each block first.
constexpr std::size_t kGapBlock = 8192;

#endif
