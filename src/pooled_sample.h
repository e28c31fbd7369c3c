// The sorted pooled sample that the test's passes share: both samples sorted, merged and divided
// by a power of two, kept as the gaps between neighbouring values and the counts of x below them.
#ifndef SORVANE_POOLED_SAMPLE_H
#define SORVANE_POOLED_SAMPLE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

#include <array>
#include <cmath>
#include <cstdint>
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

// The values from begin to end in ascending order, by the radix sort of the pooled samples
// (which polls R for interrupts: on the main thread only).
std::vector<double> SortedValues(const double* begin, const double* end);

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

// The same of `count` values at `values` (the rows' passes, which gather them into a buffer of
// their own).
PooledSamples SortedPooledSamples(const double* values, R_xlen_t count, std::vector<int> sizes);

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

// The squared excesses at gap j of a labelling, S_j = sum_i (N c_ij - n_i j)^2 / n_i with c_ij
// counting sample i among the first j positions, held in integer arithmetic as
// L U_j = L S_j / N = sum_i L N c_ij^2 / n_i - L j^2 for a scale L fixed by the design:
// - L the least common multiple of the sizes where L N^2 < 2^62: every term is an integer and
//   L U_j is `whole`, exactly;
// - else L = 1, and U_j is `whole` plus the binary fraction (high 2^64 + low) / 2^128, the sum
//   over the samples of r_i / n_i with r_i = N c_ij^2 mod n_i, each taken as
//   r_i floor((2^128 - 1) / n_i) / 2^128. That truncates it by less than 2 r_i 2^-128, so U_j
//   is low by less than 2 N 2^-128, below 2^-96; a positive U_j is at least 4 / N^2 (two
//   excesses of at least 1), so the truncation stays below 2^-60 relative for N up to 10^7
//   (2^-34 for any N < 2^31).
// One more value of sample g adds L N (2 c_g + 1) / n_g - L (2 j + 1) to L U_j: each gap costs
// O(1) whatever k is. And U_j is a function of the counts alone, not of the order in which they
// were reached, so every pass that reaches a labelling finds the same U_j.
struct GapSquares {
  std::int64_t whole;
  std::uint64_t high;
  std::uint64_t low;
};

// The state of one sample of size n with count c so far: L N (2 c + 1), the growth of L N c^2
// at its next value, as quotient n + rest; and where L = 1 the remainder r = N c^2 mod n and
// the sample's part of the fraction of U_j, r floor((2^128 - 1) / n) in two words.
struct SampleSquares {
  std::uint64_t high;
  std::uint64_t low;
  std::int64_t quotient;
  int rest;
  int remainder;
};

// The constants of a sample of size 0 < n < 2^31: 2 L N, the growth of L N (2 c + 1) from one
// value to the next, as quotient n + rest, and floor((2^128 - 1) / n) in two words.
struct SampleSteps {
  std::uint64_t high;
  std::uint64_t low;
  std::int64_t quotient;
  int rest;
  int size;
};

struct SquaresDesign {
  std::vector<SampleSteps> steps;
  std::vector<SampleSquares> empty;  // each sample before its first value
  std::int64_t scale;                // L
  double unit;                       // N / L, so that S_j = unit L U_j
  bool fractions;                    // L = 1, with remainders
};

// The scale and the constants for samples of these sizes (positive, N their sum, N < 2^31).
SquaresDesign DesignSquares(const std::vector<int>& sizes);

// L U_j to L U_(j+1), j = `before`, for one more value (position j + 1) of a sample whose state
// before it is `sample`, which is updated.
inline void AddToSquares(GapSquares& squares, SampleSquares& sample, const SampleSteps& steps,
                         const SquaresDesign& design, std::int64_t before) {
  // L N (c + 1)^2 = L N c^2 + L N (2 c + 1): with L = 1 the remainders add and carry into the
  // quotient. Without branches, which random labels would make unpredictable; the one on
  // design.fractions goes the same way all through a pass.
  int carry = 0;
  if (design.fractions) {
    const int sum_remainder = sample.remainder + sample.rest;
    carry = sum_remainder >= steps.size;
    const int remainder = sum_remainder - carry * steps.size;
    // the sample's new part of the fraction: remainder < 2^31 times a reciprocal below
    // 2^128 / remainder, a product below 2^128
    const std::uint64_t r = static_cast<std::uint64_t>(remainder);
    const std::uint64_t p0 = r * (steps.low & 0xffffffffu);
    const std::uint64_t p1 = r * (steps.low >> 32);
    std::uint64_t low;
    const bool low_carry = __builtin_add_overflow(p0, p1 << 32, &low);
    const std::uint64_t high = r * steps.high + (p1 >> 32) + low_carry;
    // the fraction changes by the difference of the sample's parts, taken modulo 2^128; its
    // borrow and the carry out of the sum go to the whole part
    std::uint64_t step_low, step_high, step, sum_low, sum_high, sum;
    const bool borrow_low = __builtin_sub_overflow(low, sample.low, &step_low);
    const bool borrow_high = __builtin_sub_overflow(high, sample.high, &step_high);
    const bool borrow = borrow_high | __builtin_sub_overflow(step_high, borrow_low, &step);
    const bool carry_low = __builtin_add_overflow(squares.low, step_low, &sum_low);
    const bool carry_high = __builtin_add_overflow(squares.high, step, &sum_high);
    const bool over = carry_high | __builtin_add_overflow(sum_high, carry_low, &sum);
    carry += static_cast<int>(over) - static_cast<int>(borrow);
    squares.low = sum_low;
    squares.high = sum;
    sample.high = high;
    sample.low = low;
    sample.remainder = remainder;
  }
  squares.whole += sample.quotient + carry - design.scale * (2 * before + 1);
  const int rest = sample.rest + steps.rest;
  const int wrap = rest >= steps.size;
  sample.rest = rest - wrap * steps.size;
  sample.quotient += steps.quotient + wrap;
}

// The term of a gap in AssignmentGapSum(): the gap times S_j = (N / L) L U_j, L U_j rounded to
// a double from its exact parts, within a unit in the last place.
inline double AssignmentGapTerm(double gap, const GapSquares& squares,
                                const SquaresDesign& design) {
  double value = static_cast<double>(squares.whole);
  if (design.fractions) {
    // the top 53 bits of the fraction exactly, the next 62 rounded; both converted as signed
    // integers, whose conversion has no branch (the bits of the fraction are random)
    const double top = static_cast<double>(static_cast<std::int64_t>(squares.high >> 11));
    const double next = static_cast<double>(
        static_cast<std::int64_t>(((squares.high & 0x7ffu) << 51) | (squares.low >> 13)));
    value += top * (1.0 / 9007199254740992.0) +               // 2^-53
             next * (1.0 / 41538374868278621028243970633760768.0);  // 2^-115
  }
  return gap * (design.unit * value);
}

// N^2 T_k of a labelling of the sorted pooled sample, `group` giving the sample of each
// position: sum_j d_j S_j over the gaps j, S_j as GapSquares holds it. Every k-sample pass sums
// it in this order, from the same terms, so that equal labellings give equal sums to the bit.
// A size of 0 gives NaN, as the definition's 0 / 0 does.
//
// Tolerance: each term is d_j S_j within 3 units in the last place (a sum of the k terms of S_j
// in floating point would be within about k + 1), and the terms are summed in the order of the
// gaps, so the sum is within the roundings of that sum of the exact one, at most N eps relative
// and far inside the tolerance of AtLeastThreshold().
double AssignmentGapSum(const std::vector<double>& gaps, const std::vector<int>& group,
                        const std::vector<int>& sizes);

// AssignmentGapSum() gap by gap: the sum over gaps 1..j - 1 and the state of the squares after
// them, from which AddAssignmentGaps() continues, so that a pass may split one labelling's sum
// into chunks and get its bits.
struct AssignmentSum {
  std::vector<SampleSquares> samples;
  GapSquares squares;
  double sum;
};

// The sum before the first gap.
inline AssignmentSum StartAssignmentSum(const SquaresDesign& design) {
  return {design.empty, GapSquares{0, 0, 0}, 0.0};
}

// Adds the terms of gaps first..last - 1 (1 <= first) of the labelling `group`.
inline void AddAssignmentGaps(const double* gaps, const int* group, const SquaresDesign& design,
                              std::size_t first, std::size_t last, AssignmentSum& s) {
  for (std::size_t j = first; j < last; ++j) {
    const int g = group[j - 1];
    AddToSquares(s.squares, s.samples[g], design.steps[g], design, static_cast<std::int64_t>(j) - 1);
    s.sum += AssignmentGapTerm(gaps[j - 1], s.squares, design);
  }
}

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
