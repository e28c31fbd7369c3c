// The share over the lattice paths of two samples' splits (method_families.h, split_paths.cpp):
// on a grid of points to the mean of T, for designs whose states are few, many splits, values
// mostly distinct and no gap whose term carries much of the variance over splits on its own.
#include "strict_fp.h"

#include "method_families.h"

#include <algorithm>
#include <cmath>

#include "auto_limits.h"

namespace {

// The states of the lattice paths of two samples' splits.
double PathStates(const TestDesign& d) {
  return (d.Splits().p + 1.0) * (d.Splits().q + 1.0);
}

// The most grid points: the table's most, fewer where the states are many.
int PathMostBins(const TestDesign& d) {
  return static_cast<int>(std::min(AutoLimit(Limit::kPathMostBins),
                                   std::floor(AutoLimit(Limit::kPathCells) / PathStates(d))));
}

}  // namespace

double PathCost(const TestDesign& d) { return PathStates(d) * PathMostBins(d); }

bool PathsFit(const TestDesign& d, double top_share) {
  // with few distinct values T over splits has atoms that the grid would smooth
  return d.OffersPaths() && !d.FewDistinct() &&
         PathStates(d) <= AutoLimit(Limit::kPathStates) &&
         d.Count() >= AutoLimit(Limit::kPathLeastSplits) &&
         top_share <= AutoLimit(Limit::kPathLumpyShare);
}

PathTail PathRun(const TestDesign& d) {
  return PathTailOf(d.Splits(), AutoLimit(Limit::kPathBinsPerMean), PathMostBins(d));
}

#include "strict_fp_end.h"
