// The test of one sorted pooled design, two samples or k: the statistic, its moments over splits
// (or assignments) and the p-value by the method asked for, "auto" chosen here. The single test,
// the k-sample test and every row of the rows' pass run this one choice.
#ifndef SORVANE_METHOD_CHOICE_H
#define SORVANE_METHOD_CHOICE_H

#include "strict_fp_first.h"

#include <functional>

#include "pooled_sample.h"
#include "split_passes.h"
#include "split_sampler.h"

// The methods as a user asks for them (the codes of R's `test_method_codes`).
enum class AskedMethod : int { kAuto = 1, kGamma = 2, kExact = 3, kPermutation = 4 };

// The methods as taken (the codes of R's `taken_method_names`); kTooMany where "exact" was asked
// for a design with too many splits to enumerate (R's error), kNone for no test (an empty sample).
enum class TakenMethod : int {
  kNone = 0,
  kGamma = 1,
  kChisqGamma = 2,
  kExact = 3,
  kTail = 4,
  kRandom = 5,
  kTooMany = 6,
  kExchange = 7,
  kPaths = 8
};

// Whose rules a test follows. A single test may enumerate all splits; a row of the rows' pass,
// one of thousands, enumerates them only where they are few (kRowExactCountLimit) and sums the
// share over the splits' paths where their states are few and T over splits is smooth, in place
// of random draws, so that many small rows stay fast.
enum class TestScope { kSingle, kRow };

// One design: the sorted pooled sample of two samples, or that of k samples; one of the two is
// set.
struct TestDesign {
  const PooledSample* splits;
  const PooledSamples* assignments;
};

// What a test gives: the pass's statistic and moments (in the units of the pooled sample divided
// by its scale), the count of splits or assignments and its log, the method taken and the p-value
// with its log (before the floor at the smallest normal double); for random draws how many were
// drawn and how many reached T, whether "auto" drew them sequentially, and the most it would
// draw; for the estimate over exchanges its standard error, and the fitted law taken (with its
// p-value in `p` and `log_p`) where the estimate is too imprecise.
struct TestOutcome {
  SplitSums sums;
  double count;
  double log_count;
  TakenMethod method;
  double p;
  double log_p;
  double draws;
  double reached;
  bool sequential;
  int B;
  int most;
  double se;
  TakenMethod fallback;
  bool counted;  // the tail count was tried and did not finish
  double fourth;  // the fourth central moment over splits where computed, else NaN
  double log_level;  // the log of the largest p-value of the path taken (0 where no switch bounds it)
  double stop;  // the count of draws reaching T at which "auto" stops them (or stopped them)
  bool tail_first;  // the tail methods come before any random draw (the share over paths is small)
};

// Whether DecideTest()'s outcome still has random draws to make.
inline bool DrawsPending(const TestOutcome& o) {
  return o.method == TakenMethod::kRandom || o.method == TakenMethod::kExchange;
}

// Everything but random draws: where the method taken is kRandom or kExchange the p-value is
// still to be drawn by DrawRandomTest().
TestOutcome DecideTest(const TestDesign& design, AskedMethod asked, int B, TestScope scope);

// The random draws of an outcome of DecideTest() that takes kRandom or kExchange, from
// `sampler`, and its p-value (and the method finally taken); other outcomes are left as they
// are.
void DrawRandomTest(const TestDesign& design, SplitSampler& sampler, TestOutcome& outcome);

// The whole test; `sampler()` gives the sampler, called only where random draws are taken (the
// single test seeds it from R's generator then, so that a test without draws leaves R's stream
// alone).
TestOutcome RunTest(const TestDesign& design, AskedMethod asked, int B, TestScope scope,
                    const std::function<SplitSampler()>& sampler);

// The outcome as R's test_result() reads it: c(T in the units of the data, T of the pooled
// sample, scale, mean, variance, third, expectation, variance, moment3 in the units of the data,
// method, p-value, its log, standard error, draws, reached, how draws stopped, count, and the
// count of draws reaching T at which "auto" stops).
Rcpp::NumericVector OutcomeVector(const TestOutcome& outcome);

// The two entry points of the tests: two samples, and k samples as one vector of values with
// the sizes of its consecutive parts.
Rcpp::NumericVector TwoSampleTest(Rcpp::NumericVector x, Rcpp::NumericVector y, int method, int B);
Rcpp::NumericVector KSampleTest(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int method,
                                int B);

#endif
