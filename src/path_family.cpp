// The share over the lattice paths of the splits or assignments (method_families.h,
// split_paths.cpp, k_sample_paths.cpp): on a grid of points to the mean of T, for designs whose
// states are few, many splits, values mostly distinct and no gap whose term carries much of the
// variance over splits on its own. A row (two samples) takes a small grid, cut short where T is
// far out; a single test takes the grid that reaches T, where it fits the test's cells, and
// with many states extrapolates from two of them.
#include "strict_fp.h"

#include "method_families.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "auto_limits.h"
#include "interrupt.h"
#include "threads.h"

namespace {

// The most grid points of a row's share: the table's most, fewer where the states are many.
int RowMostBins(const TestDesign& d) {
  return static_cast<int>(std::min(AutoLimit(Limit::kPathMostBins),
                                   std::floor(AutoLimit(Limit::kPathCells) / d.PathStates())));
}

// The grid points at `bins_per_mean` to the mean that reach the observed T (NaN where T over
// splits has no positive mean), with the two beyond it that the share reads.
double TestBins(const TestDesign& d, double bins_per_mean) {
  return std::ceil(bins_per_mean * d.PathThresholdMeans()) + 2;
}

// Whether a single test's share is extrapolated from two grids: the share's error grows with
// the grid's width squared times N, and beyond test_path_extrapolated_states states (about
// 180 + 180 values) the 32-point share lies 2 to 5.5 % high, where (4 S_b - S_b/2) / 3 from
// grids of b = 24 and 12 points cuts it to at most 2.3 % at about the same cost.
bool Extrapolated(const TestDesign& d) {
  return d.PathStates() > AutoLimit(Limit::kTestPathExtrapolatedStates);
}

// Whether the share is smooth enough for the design: with few distinct values T over splits
// has atoms that the grid would smooth, and so it has with few splits or one heavy gap (for k
// samples a lighter one, but for a far tail, which draws do not reach, the same).
bool PathsSmooth(const TestDesign& d, double top_share, bool far_tail) {
  const Limit lumpy = d.OffersExchanges() || far_tail ? Limit::kPathLumpyShare
                                                      : Limit::kKSamplePathLumpyShare;
  return !d.FewDistinct() && d.Count() >= AutoLimit(Limit::kPathLeastSplits) &&
         top_share <= AutoLimit(lumpy);
}

}  // namespace

double PathCost(const TestDesign& d, TestScope scope) {
  if (scope == TestScope::kRow) return d.PathStates() * RowMostBins(d);
  if (!Extrapolated(d)) return d.PathStates() * TestBins(d, AutoLimit(Limit::kPathBinsPerMean));
  const double finer = AutoLimit(Limit::kTestPathExtrapolatedBins);
  return d.PathStates() * (TestBins(d, finer) + TestBins(d, finer / 2));
}

bool PathsFit(const TestDesign& d, double top_share, TestScope scope, bool far_tail) {
  if (!PathsSmooth(d, top_share, far_tail)) return false;
  if (scope == TestScope::kRow) {
    // the rows of k samples draw: their share is measured for single tests only
    return d.OffersExchanges() && d.PathStates() <= AutoLimit(Limit::kPathStates);
  }
  return d.Pooled() >= AutoLimit(Limit::kTestPathLeastValues) &&
         d.PathStates() <= AutoLimit(Limit::kTestPathStates) &&
         PathCost(d, scope) <= AutoLimit(Limit::kTestPathCells);
}

PathTail PathRun(const TestDesign& d, TestScope scope) {
  const double bins_per_mean = AutoLimit(Limit::kPathBinsPerMean);
  if (scope == TestScope::kRow) return d.PathShare(bins_per_mean, RowMostBins(d));
  if (!Extrapolated(d)) {
    return d.PathShare(bins_per_mean, static_cast<int>(TestBins(d, bins_per_mean)));
  }
  // the two grids side by side where the design may take two threads: each is one walk, so
  // the share is the same on any number of threads
  const double finer = AutoLimit(Limit::kTestPathExtrapolatedBins);
  std::array<PathTail, 2> grids;
  ForEachIndex(2, std::min(d.threads(), 2), [&d, &grids, finer](std::int64_t index, int) {
    const double bins_per_mean = index == 0 ? finer : finer / 2;
    grids[index] = d.PathShare(bins_per_mean, static_cast<int>(TestBins(d, bins_per_mean)));
  });
  PollInterrupt();
  const PathTail& fine = grids[0];
  const PathTail& coarse = grids[1];
  const double share = (4 * fine.share - coarse.share) / 3;
  return {share > 0 ? share : fine.share, fine.resolved && coarse.resolved,
          fine.cells + coarse.cells};
}

#include "strict_fp_end.h"
