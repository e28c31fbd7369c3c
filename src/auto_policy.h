// The test of one design (test_design.h), two samples or k: the statistic, its moments over
// splits (or assignments) and the p-value by the method asked for, that of "auto" chosen by the
// policy of auto_policy.cpp over the method families (method_families.h). The single test, the
// k-sample test and every row of the rows' pass run this one choice.
#ifndef SORVANE_AUTO_POLICY_H
#define SORVANE_AUTO_POLICY_H

#include "strict_fp_first.h"

#include <functional>

#include "method_registry.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "test_design.h"

// What a test gives: the pass's statistic and moments (in the units of the pooled sample divided
// by its scale), the method taken and the p-value with its log (before the floor at the smallest
// normal double); for random draws how many were drawn and how many reached T, whether "auto"
// drew them sequentially, and the most it would draw; for the estimate over exchanges its
// standard error, and the fitted law taken (with its p-value in `p` and `log_p`) where the
// estimate is too imprecise.
struct TestOutcome {
  TestScope scope;  // whose rules the test follows
  SplitSums sums;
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

// The outcome as R's test_result() reads it: a named list (test_outcome.cpp).
Rcpp::List OutcomeList(const TestDesign& design, const TestOutcome& outcome);

// The two entry points of the tests: two samples, and k samples as one vector of values with
// the sizes of its consecutive parts.
Rcpp::List TwoSampleTest(Rcpp::NumericVector x, Rcpp::NumericVector y, int method, int B);
Rcpp::List KSampleTest(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int method, int B);

#endif
