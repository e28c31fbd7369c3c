// The single tests' entry points (two samples, k samples) and the one place that builds their
// result for R: the outcome of the policy (auto_policy.h) as a named list.
#include "strict_fp.h"

#include "auto_policy.h"

#include <Rcpp.h>

#include <cmath>

#include "p_value_tail.h"
#include "pooled_sample.h"
#include "threads.h"

Rcpp::List OutcomeList(const TestDesign& d, const TestOutcome& o) {
  const SplitSums& s = o.sums;
  const double mean = s.permutation[0];
  double variance = s.permutation[1];
  const double moment3 = s.permutation[2] + mean * (3 * variance + mean * mean);
  // a variance that rounding makes negative is reported as 0 (raw_moments() of R/pooled.R)
  if (!std::isnan(variance) && variance < 0) variance = 0;
  const double p = ShownP(o.p);
  const bool random = o.method == TakenMethod::kRandom;
  const bool exchange = o.method == TakenMethod::kExchange;
  const double se = random ? std::sqrt(p * (1 - p) / o.draws) : exchange ? o.se : NA_REAL;
  // how random draws stopped: 0 after B (or at a budget of B), 1 at the stop count, 2 at the budget
  int stopped = 0;
  if (random && o.sequential) stopped = o.reached >= o.stop ? 1 : (o.draws > o.B ? 2 : 0);
  const double scale = s.scale;
  return Rcpp::List::create(
      Rcpp::_["statistic"] = s.statistic * scale, Rcpp::_["pooled_statistic"] = s.statistic,
      Rcpp::_["scale"] = scale, Rcpp::_["expectation"] = mean * scale,
      Rcpp::_["variance"] = variance * scale * scale,
      Rcpp::_["moment3"] = moment3 * scale * scale * scale,
      Rcpp::_["method"] = static_cast<int>(o.method), Rcpp::_["p_value"] = p,
      Rcpp::_["log_p_value"] = o.log_p, Rcpp::_["se"] = se,
      Rcpp::_["draws"] = random || exchange ? o.draws : NA_REAL,
      Rcpp::_["reached"] = random || exchange ? o.reached : NA_REAL,
      Rcpp::_["stopped"] = stopped, Rcpp::_["count"] = d.Count(), Rcpp::_["stop"] = o.stop);
}

Rcpp::List TwoSampleTest(Rcpp::NumericVector x, Rcpp::NumericVector y, int method, int B) {
  const PooledSample pooled = SortedPooledSample(x, y);
  const TestDesign design(&pooled, PassThreads());
  return OutcomeList(design, RunTest(design, static_cast<AskedMethod>(method), B,
                                     TestScope::kSingle, SamplerFromRScoped));
}

Rcpp::List KSampleTest(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int method, int B) {
  const PooledSamples pooled = SortedPooledSamples(values, sizes);
  const TestDesign design(&pooled, PassThreads());
  return OutcomeList(design, RunTest(design, static_cast<AskedMethod>(method), B,
                                     TestScope::kSingle, SamplerFromRScoped));
}

#include "strict_fp_end.h"
