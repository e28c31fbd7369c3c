// The three moments of the test statistic. Each takes the sample x and the evaluation points y
// (the moments with parameters take p and q first) and returns one number.
#ifndef SORVANE_SORVANE_H
#define SORVANE_SORVANE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

float TestStatExpectation(Rcpp::NumericVector x, Rcpp::NumericVector y);
double TestStatVariance(int p, int q, Rcpp::NumericVector x, Rcpp::NumericVector y);
double TestStatMoment3(double p, double q, Rcpp::NumericVector x, Rcpp::NumericVector y);

// The passes of the two-sample test over the pooled sample of x and y. The R functions hand them
// two samples of finite values, each of length at least 1; other input (NaN, Inf, an empty
// sample) gives NaN or meaningless numbers but never fails.

// c(statistic, scale, top_share, permutation_mean, permutation_variance, permutation_third,
//   resampling_mean, resampling_variance, resampling_third): T and the mean, variance and central
// third moment under both nulls, of the pooled sample divided by `scale`; top_share is the
// largest share of the variance over splits that the term of one gap carries on its own.
Rcpp::NumericVector PooledSums(Rcpp::NumericVector x, Rcpp::NumericVector y);

// How many of all choose(N, p) splits have a statistic at least that of the observed one.
double ExactSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y);

// How many of B random splits, drawn with R's generator, have a statistic at least that of the
// observed one.
double RandomSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y, int B);

#endif
