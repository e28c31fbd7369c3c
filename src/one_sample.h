// The routines of the one-sample test: the tail of the limiting law of its statistic.
#ifndef SORVANE_ONE_SAMPLE_H
#define SORVANE_ONE_SAMPLE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

// log P(Q > q) for Q = sum_j values_j chi^2_1 + rest (independent terms), values positive;
// 0 where q <= rest.
double LimitLogUpperTail(double q, Rcpp::NumericVector values, double rest);

#endif
