// The three moments of the test statistic. Each takes the sample x and the evaluation points y
// (the moments with parameters take p and q first) and returns one number.
#ifndef SORVANE_SORVANE_H
#define SORVANE_SORVANE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

float TestStatExpectation(Rcpp::NumericVector x, Rcpp::NumericVector y);
double TestStatVariance(int p, int q, Rcpp::NumericVector x, Rcpp::NumericVector y);
double TestStatMoment3(double p, double q, Rcpp::NumericVector x, Rcpp::NumericVector y);

// The passes of the two-sample test over the pooled sample of x and y: two samples of finite
// values, each of length at least 1, at most 2^31 - 1 together, which their entry points check
// (routine_arguments.h) before calling them.

// c(statistic, scale, top_share, permutation_mean, permutation_variance, permutation_third,
//   resampling_mean, resampling_variance, resampling_third): T and the mean, variance and central
// third moment under both nulls, of the pooled sample divided by `scale`; top_share is the
// largest share of the variance over splits that the term of one gap carries on its own.
Rcpp::NumericVector PooledSums(Rcpp::NumericVector x, Rcpp::NumericVector y);

// The fourth central moment of T over all splits, of the pooled sample divided by PooledSums()'s
// `scale`.
double SplitFourthMoment(Rcpp::NumericVector x, Rcpp::NumericVector y);

// P(T* >= t) for the law of a chi^2_v + S + G (v = degrees, a shift S, a gamma G) with the given
// mean, variance and central third and fourth moments; NA where no such law has these moments.
double ChisqGammaUpperTail(double t, double mean, double variance, double third, double fourth,
                           double degrees);

// The natural log of ChisqGammaUpperTail(), formed in logs where the tail underflows.
double ChisqGammaLogUpperTail(double t, double mean, double variance, double third,
                              double fourth, double degrees);

// How many of all choose(N, p) splits have a statistic at least that of the observed one.
double ExactSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y);

// How many of B random splits, drawn by the sampler of split_sampler.h seeded from R's generator,
// have a statistic at least that of the observed one.
double RandomSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y, int B);

// The same drawn sequentially: at least `least` and at most `most` splits, stopping after `least`
// as soon as `stop` of them have a statistic at least T; c(count, splits drawn).
Rcpp::NumericVector SequentialSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y,
                                         int least, int most, double stop);

// The tail of T over all splits counted by branch and bound (tail_count.cpp): c(count, log of
// the count, finished, nodes), the count of splits with a statistic at least that of the
// observed one exact below 2^53 (else NaN) and its natural log always. `budget` caps both the
// states of the table of bounds and the nodes visited; a search that would exceed it stops with
// finished = 0 and counts that are not the tail's.
Rcpp::NumericVector TailSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y, double budget);

// The share of splits with a statistic at least that of the observed one, summed over the
// lattice paths of the splits on a grid of `bins_per_mean` points to the mean of T, at most
// `most_bins` of them (split_paths.cpp): c(share, resolved, grid cells visited).
Rcpp::NumericVector PathTailShare(Rcpp::NumericVector x, Rcpp::NumericVector y,
                                  double bins_per_mean, int most_bins, double means);

// The same share for k samples, over the paths of the assignments (k_sample_paths.cpp), the
// samples as one vector of values and their sizes: c(share, resolved, grid cells visited).
Rcpp::NumericVector KSamplePathTailShare(Rcpp::NumericVector values, Rcpp::IntegerVector sizes,
                                         double bins_per_mean, int most_bins, double means);

// Whether every split has a statistic at least that of the observed one, as the exact count
// judges it: the observed T is at most the smallest T over splits.
bool EverySplitAtLeast(Rcpp::NumericVector x, Rcpp::NumericVector y);

// The passes over the rows of two double matrices x and y with the same number of rows: each
// row's values, its missing ones (NA, NaN) dropped where `na_rm`, as the two samples of one test.
// The R function hands them finite values, or missing ones where `na_rm`; a row with no value in
// x or in y gets NA. Matrices with different numbers of rows are an error.

// list(obs_x, obs_y, statistic, scale, top_share, mean, variance, third, fourth): the counts of
// values tested and, per row, what PooledSums() and SplitFourthMoment() give for its values (the
// moments over splits; `fourth` is empty unless asked for).
Rcpp::List RowsPooledSums(Rcpp::NumericMatrix x, Rcpp::NumericMatrix y, bool na_rm, bool fourth);

// RandomSplitCount() of the rows `which` (from 1), each row i drawing from its own sampler,
// seeded from `seed` and its index first_row + i - 1 among all rows (whole numbers below 2^53),
// so that its count does not depend on the other rows of the call.
Rcpp::NumericVector RowsRandomSplitCounts(Rcpp::NumericMatrix x, Rcpp::NumericMatrix y,
                                          bool na_rm, Rcpp::IntegerVector which, int B,
                                          double seed, double first_row);

// The test of each row by `method` (the codes of TwoSampleTest()) with B, as the single test
// takes it except that rows enumerate only few splits: list(obs_x, obs_y, statistic in the units
// of the data, p_value, log_p_value, method taken (the codes of TakenMethod), seed). Rows that
// draw random splits draw them from their own streams, as RowsRandomSplitCounts() does, from
// `seed`, or where it is NaN from one draw of R's generator (returned as `seed`).
Rcpp::List RowsTest(Rcpp::NumericMatrix x, Rcpp::NumericMatrix y, bool na_rm, int method, int B,
                    double seed, double first_row);

// The k-sample test of each row of `x`, its columns in the groups `group` (codes 1..k), by
// `method` with B under the rows' rules, as RowsTest() takes them: list(obs, a rows x k matrix
// of the values tested per group, statistic, p_value, log_p_value, method, seed). A row with a
// group left without values is not tested (NA).
Rcpp::List KSampleRowsTest(Rcpp::NumericMatrix x, Rcpp::IntegerVector group, int k, bool na_rm,
                           int method, int B, double seed, double first_row);

// The passes of the k-sample test. The samples come as one vector of values and the sizes of its
// consecutive parts: finite values and sizes of at least 1 each that add up to their number,
// which their entry points check.

// c(statistic, scale, top_share, mean, variance, third): T_k and its mean, variance and central
// third moment over random assignments of the pooled values to samples of the given sizes, of
// the pooled sample divided by `scale`; top_share as for two samples.
Rcpp::NumericVector KSamplePooledSums(Rcpp::NumericVector values, Rcpp::IntegerVector sizes);

// The fourth central moment of T_k over random assignments, of the pooled sample divided by
// KSamplePooledSums()'s `scale`.
double KSampleFourthMoment(Rcpp::NumericVector values, Rcpp::IntegerVector sizes);

// How many of all N! / prod n_i! assignments have a statistic at least that of the observed one.
double KSampleExactCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes);

// How many of B random assignments, drawn by the sampler of split_sampler.h seeded from R's
// generator, have a statistic at least that of the observed one.
double KSampleRandomCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int B);

// The same drawn sequentially, as SequentialSplitCount() draws splits.
Rcpp::NumericVector KSampleSequentialCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes,
                                           int least, int most, double stop);

// The sampler's raw draws, for the tests. Arguments out of range are an error.

// From the state given as four hexadecimal words, after `jumps` jumps: `count` rows of the next
// output and the state after it, as sixteen hexadecimal digits each.
Rcpp::CharacterMatrix SamplerSteps(Rcpp::CharacterVector state, int jumps, int count);

// `count` integers below `bound` (whole, in [1, 2^32)) from a sampler seeded from R's generator.
Rcpp::NumericVector SamplerBelow(double bound, int count);

// The k x B positions (from 1) that B random splits of n values give the smaller sample, or
// that B random assignments give the samples other than the largest, in the order the passes
// draw them, from a sampler seeded from R's generator.
Rcpp::IntegerMatrix SamplerSplits(int n, int k, int B);

#endif
