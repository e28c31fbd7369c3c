// The exact tail count by branch and bound over the sorted pooled order (method_families.h),
// within a budget of states and nodes: the p-value where it finishes.
#include "strict_fp.h"

#include "method_families.h"

#include <algorithm>
#include <cmath>

#include "auto_limits.h"

double TailCountCost(const TestDesign& d, CountBudget budget) {
  switch (budget) {
    case CountBudget::kQuick:
      return AutoLimit(Limit::kQuickCountBudget);
    case CountBudget::kFirst:
      return AutoLimit(d.OffersExchanges() ? Limit::kTailCountBudget
                                           : Limit::kAssignmentCountBudget);
    default:
      return AutoLimit(d.OffersExchanges() ? Limit::kTailCountDeepBudget
                                           : Limit::kAssignmentCountDeepBudget);
  }
}

bool TailCountFits(const TestDesign& d, CountBudget budget) {
  return budget != CountBudget::kDeep || d.Pooled() <= AutoLimit(Limit::kTailMostValues);
}

bool TailCountRun(const TestDesign& d, CountBudget budget, Tail* out) {
  if (!TailCountFits(d, budget)) return false;
  const TailCount counted = d.TailCountWithin(TailCountCost(d, budget));
  if (!counted.finished) return false;
  // the count includes the observed split, so it is at least 1
  if (!std::isnan(counted.exact) && std::isfinite(d.Count())) {
    *out = WithLog(counted.exact / d.Count());
    return true;
  }
  const double log_p = std::max(counted.log, 0.0) - d.LogCount();
  *out = {std::exp(log_p), log_p};
  return true;
}

#include "strict_fp_end.h"
