// The estimate of two samples' p-value by importance sampling over the number of exchanges
// from the observed split (method_families.h; the sampler is exchange_sampling.cpp): a cell per
// block of tied values a split, from at least the table's least splits to its target relative
// standard error, within its budget of cells; where one estimate is imprecise, a second one.
#include "strict_fp.h"

#include "method_families.h"

#include <algorithm>
#include <cmath>

#include "auto_limits.h"

namespace {

// One estimate, from a stream of its own seeded from the sampler's first words (attempt 0) or
// the next four (attempt 1): the random draws read the sampler's jumped streams and leave it as
// it was.
ExchangeEstimate EstimateOnce(const TestDesign& d, const SplitSampler& sampler, int attempt) {
  SplitSampler first = sampler;
  for (int skipped = 0; skipped < 4 * attempt; ++skipped) first.Next();
  const SplitSampler::State seed{first.Next(), first.Next(), first.Next(), first.Next()};
  SplitSampler stream(SeededState(seed));
  return EstimateTailByExchanges(d.Splits(), stream, AutoLimit(Limit::kExchangeCells),
                                 AutoLimit(Limit::kExchangeTarget),
                                 AutoLimit(Limit::kExchangeDeepTarget),
                                 AutoLimit(Limit::kExchangeLeast));
}

// Two estimates weighed by the inverses of their variances, or the more precise one where
// either has no finite positive standard error.
ExchangeEstimate Combined(const ExchangeEstimate& e, const ExchangeEstimate& f) {
  if (!(e.relative_se > 0 && f.relative_se > 0 && std::isfinite(e.relative_se) &&
        std::isfinite(f.relative_se))) {
    return f.relative_se < e.relative_se ? f : e;
  }
  // in units of the larger estimate, and the inverse variances in logs, relative to the larger
  const double top = std::max(e.log_p, f.log_p);
  const double pe = std::exp(e.log_p - top), pf = std::exp(f.log_p - top);
  const double le = -2 * (e.log_p - top + std::log(e.relative_se));
  const double lf = -2 * (f.log_p - top + std::log(f.relative_se));
  const double most = std::max(le, lf);
  const double ie = std::exp(le - most), jf = std::exp(lf - most);
  const double mean = (ie * pe + jf * pf) / (ie + jf);
  if (!(mean > 0)) return f.relative_se < e.relative_se ? f : e;
  const double se = std::exp(-most / 2) / std::sqrt(ie + jf);
  return {top + std::log(mean), se / mean, e.draws + f.draws, e.hits + f.hits};
}

}  // namespace

double ExchangeCost(const TestDesign& d) {
  return (d.Splits().positive + 1.0) * AutoLimit(Limit::kExchangeLeast);
}

bool ExchangeFits(const TestDesign& d) {
  // two samples of continuous data: up to about 6700 values, beyond which it would spend its
  // budget; with few distinct values up to tail_most_values, beyond which it spends it too
  return d.OffersExchanges() && d.Pooled() <= AutoLimit(Limit::kTailMostValues) &&
         ExchangeCost(d) <= AutoLimit(Limit::kExchangeCells);
}

ExchangeEstimate ExchangeRun(const TestDesign& d, const SplitSampler& sampler) {
  // an imprecise estimate mostly owes its error to one heavy weight, which a second one seldom
  // repeats (tools/results/auto-limits.md)
  const ExchangeEstimate e = EstimateOnce(d, sampler, 0);
  if (e.relative_se <= AutoLimit(Limit::kExchangeMostSe)) return e;
  return Combined(e, EstimateOnce(d, sampler, 1));
}

#include "strict_fp_end.h"
