// The share over the lattice paths of the splits or assignments (method_families.h,
// split_paths.cpp, k_sample_paths.cpp): on a grid of points to the mean of T, for designs whose
// states are few, many splits, values mostly distinct and no gap whose term carries much of the
// variance over splits on its own. A row (two samples) takes a small grid, cut short where T is
// far out; a single test takes the grid that reaches T, where it fits the test's cells.
#include "strict_fp.h"

#include "method_families.h"

#include <algorithm>
#include <cmath>

#include "auto_limits.h"

namespace {

// The most grid points of a row's share: the table's most, fewer where the states are many.
int RowMostBins(const TestDesign& d) {
  return static_cast<int>(std::min(AutoLimit(Limit::kPathMostBins),
                                   std::floor(AutoLimit(Limit::kPathCells) / d.PathStates())));
}

// The grid points that reach the observed T (NaN where T over splits has no positive mean), with
// the two beyond it that the share reads.
double TestBins(const TestDesign& d) {
  return std::ceil(AutoLimit(Limit::kPathBinsPerMean) * d.PathThresholdMeans()) + 2;
}

// Whether the share is smooth enough for the design: with few distinct values T over splits
// has atoms that the grid would smooth, and so it has with few splits or one heavy gap.
bool PathsSmooth(const TestDesign& d, double top_share) {
  return !d.FewDistinct() && d.Count() >= AutoLimit(Limit::kPathLeastSplits) &&
         top_share <= AutoLimit(Limit::kPathLumpyShare);
}

}  // namespace

double PathCost(const TestDesign& d, TestScope scope) {
  return d.PathStates() * (scope == TestScope::kRow ? RowMostBins(d) : TestBins(d));
}

bool PathsFit(const TestDesign& d, double top_share, TestScope scope) {
  if (!PathsSmooth(d, top_share)) return false;
  if (scope == TestScope::kRow) {
    // the rows of k samples draw: their share is measured for single tests only
    return d.OffersExchanges() && d.PathStates() <= AutoLimit(Limit::kPathStates);
  }
  return d.Pooled() >= AutoLimit(Limit::kTestPathLeastValues) &&
         d.PathStates() <= AutoLimit(Limit::kTestPathStates) &&
         PathCost(d, scope) <= AutoLimit(Limit::kTestPathCells);
}

PathTail PathRun(const TestDesign& d, TestScope scope) {
  const int most_bins =
      scope == TestScope::kRow ? RowMostBins(d) : static_cast<int>(TestBins(d));
  return d.PathShare(AutoLimit(Limit::kPathBinsPerMean), most_bins);
}

#include "strict_fp_end.h"
