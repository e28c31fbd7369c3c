// What the registered routines accept: the check of each routine's arguments, run by its entry
// point (init.cpp) once they are converted and before any work, and the error that refuses a bad
// one. The routines behind the checks trust what passes them.
#ifndef SORVANE_ROUTINE_ARGUMENTS_H
#define SORVANE_ROUTINE_ARGUMENTS_H

#include "strict_fp_first.h"
#include <Rcpp.h>

#include <stdexcept>
#include <string>

// The package's argument error. Rcpp gives the R condition of an exception the class of its
// type's name, so this one reaches R with the class of the R functions' argument errors:
// c("sorvane_error_argument", "C++Error", "error", "condition").
class sorvane_error_argument : public std::invalid_argument {
 public:
  explicit sorvane_error_argument(const std::string& message) : std::invalid_argument(message) {}
};

// The most values that the samples of one call may hold together: the passes count pooled values
// in 32 bits.
constexpr long long kMostPooledValues = 2147483647LL;  // INT_MAX

// The package's error unless `total`, the values of the samples of a call together, is at most
// kMostPooledValues; checked on the lengths alone, before any vector is bound.
void CheckPooledValues(long long total);

// One check per routine, on the arguments as the entry point converted them; a logical flag comes
// as R's int (NA_LOGICAL for NA). Each throws sorvane_error_argument, naming the argument.
void CheckChisqGamma(double t, double mean, double variance, double third, double fourth,
                     double degrees);
void CheckTwoSamples(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y);
void CheckTailSplitCount(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                         double budget);
void CheckPathTailShare(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                        double bins_per_mean, int most_bins, double means);
void CheckTwoSampleTest(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y, int method,
                        int B);
void CheckRandomSplitCount(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y, int B);
void CheckSequentialSplitCount(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                               int least, int most, double stop);
void CheckExchangeTailEstimate(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                               double budget, double target, double deep_target, double least);
void CheckKSamples(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes);
void CheckKSampleTest(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                      int method, int B);
void CheckKSampleRandomCount(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                             int B);
void CheckKSampleSequentialCount(const Rcpp::NumericVector& values,
                                 const Rcpp::IntegerVector& sizes, int least, int most,
                                 double stop);
void CheckKSamplePathTailShare(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                               double bins_per_mean, int most_bins, double means);
void CheckKSampleTailCount(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                           double budget);
void CheckRowsPooledSums(const Rcpp::NumericMatrix& x, const Rcpp::NumericMatrix& y, int na_rm,
                         int fourth);
void CheckRowsRandomSplitCounts(const Rcpp::NumericMatrix& x, const Rcpp::NumericMatrix& y,
                                int na_rm, const Rcpp::IntegerVector& which, int B, double seed,
                                double first_row);
void CheckRowsTest(const Rcpp::NumericMatrix& x, const Rcpp::NumericMatrix& y, int na_rm,
                   int method, int B, double seed, double first_row);
void CheckKSampleRowsTest(const Rcpp::NumericMatrix& x, const Rcpp::IntegerVector& group, int k,
                          int na_rm, int method, int B, double seed, double first_row);
void CheckLimitLogTails(double q, const Rcpp::NumericVector& values, double rest);
void CheckOneSampleStatistic(const Rcpp::NumericVector& x, int family,
                             const Rcpp::NumericVector& params, const Rcpp::NumericVector& breaks,
                             const Rcpp::NumericVector& support);
void CheckOneSampleSimulation(int n, int family, const Rcpp::NumericVector& params,
                              const Rcpp::NumericVector& breaks,
                              const Rcpp::NumericVector& support, double statistic, double B,
                              double stop);
void CheckSamplerSteps(const Rcpp::CharacterVector& state, int jumps, int count);
void CheckSamplerBelow(double bound, int count);
void CheckSamplerSplits(int n, int k, int B);

// The routines that take no argument check nothing.
inline void CheckNothing() {}

#endif
