// The routines of the one-sample test: its statistic and simulated p-value for the distributions
// of R's stats package known by their codes (R/one_sample_compiled.R), and the tail of the
// limiting law of its statistic.
#ifndef SORVANE_ONE_SAMPLE_H
#define SORVANE_ONE_SAMPLE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

// c(log P(Q > q), log f(q)) for Q = sum_j values_j chi^2_1 + rest (independent terms, f its
// density), values positive; c(0, -Inf) where q <= rest.
Rcpp::NumericVector LimitLogTails(double q, Rcpp::NumericVector values, double rest);

// T1 of x against the distribution `family` with parameters params[0..1], the law's breakpoints
// (sorted, finite) and support; x of finite values, at least one (checked in R).
double OneSampleStatistic(Rcpp::NumericVector x, int family, Rcpp::NumericVector params,
                          Rcpp::NumericVector breaks, Rcpp::NumericVector support);

// c(reached, drawn, stopped): samples of size n drawn from that distribution (by its quantile
// function at uniform draws of the package's generator, seeded from R's) until `stop` of them
// have a T1 at least `statistic` (stopped = 1) or B are drawn.
Rcpp::NumericVector OneSampleSimulation(int n, int family, Rcpp::NumericVector params,
                                        Rcpp::NumericVector breaks, Rcpp::NumericVector support,
                                        double statistic, double B, double stop);

#endif
