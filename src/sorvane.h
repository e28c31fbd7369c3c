// The three moments of the test statistic. Each takes the sample x and the evaluation points y
// (the moments with parameters take p and q first) and returns one number.
#ifndef SORVANE_SORVANE_H
#define SORVANE_SORVANE_H

#include "strict_fp_first.h"
#include <Rcpp.h>

float TestStatExpectation(Rcpp::NumericVector x, Rcpp::NumericVector y);
double TestStatVariance(int p, int q, Rcpp::NumericVector x, Rcpp::NumericVector y);
double TestStatMoment3(double p, double q, Rcpp::NumericVector x, Rcpp::NumericVector y);

#endif
