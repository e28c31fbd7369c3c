// The grid of the three moments: its points, their widths, and the counts of x at each point,
// by a scan or by a merge with x sorted (the package's radix sort).
#include "strict_fp.h"

#include "grid.h"
#include "interrupt.h"
#include "radix_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

double SampleMaximum(Rcpp::NumericVector x) {
  const R_xlen_t n = x.size();
  if (n == 0) return R_NegInf;
  double cur = x[0];
  if (std::isnan(cur)) return cur;
  InChunks(n, [&](R_xlen_t begin, R_xlen_t end) {
    for (R_xlen_t k = std::max<R_xlen_t>(begin, 1); k < end; ++k) {
      const double xk = x[k];
      if (std::isnan(xk)) {
        cur = xk;
        return false;
      }
      // Strictly greater: of equal largest values the first is kept (-0 before +0 stays -0).
      if (xk > cur) cur = xk;
    }
    return true;
  });
  return cur;
}

std::vector<double> BuildEvaluationGrid(Rcpp::NumericVector y, double xmax) {
  std::vector<double> grid;
  grid.reserve(static_cast<std::size_t>(y.size()) + 1);
  InChunks(y.size(), [&](R_xlen_t begin, R_xlen_t end) {
    grid.insert(grid.end(), y.begin() + begin, y.begin() + end);
    return true;
  });
  grid.push_back(xmax);
  return grid;
}

int CountAtOrBelow(Rcpp::NumericVector x, double t) {
  const R_xlen_t n = x.size();
  if (n == 0) return 0;
  if (std::isnan(t)) return NA_INTEGER;
  int count = 0;
  bool missing = false;
  InChunks(n, [&](R_xlen_t begin, R_xlen_t end) {
    for (R_xlen_t i = begin; i < end; ++i) {
      const double xi = x[i];
      if (std::isnan(xi)) {
        missing = true;
        return false;
      }
      count += (xi <= t);
    }
    return true;
  });
  return missing ? NA_INTEGER : count;
}

namespace {

bool HasNaN(Rcpp::NumericVector x) {
  bool found = false;
  InChunks(x.size(), [&](R_xlen_t begin, R_xlen_t end) {
    found = std::any_of(x.begin() + begin, x.begin() + end, [](double v) { return std::isnan(v); });
    return !found;
  });
  return found;
}

// Sorting costs about n log2(n) comparisons against n per point for a scan, so scanning wins
// while the points are fewer than log2(n).
bool ScanIsCheaper(R_xlen_t n, std::size_t points) {
  return static_cast<double>(points) < std::log2(static_cast<double>(n) + 1.0);
}

// An unsigned key whose order is the numeric order of the (non-NaN) double v, with -0 and +0
// mapped to the same key since counting compares them as equal.
std::uint64_t OrderedKey(double v) { return OrderKey(v == 0.0 ? 0.0 : v); }

struct KeyedPoint {
  std::uint64_t key;
  std::size_t index;
};

}  // namespace

namespace {

// Whether grid[0..count) is free of NaN and non-decreasing; equal keys and equal values then
// mean the same, since OrderedKey maps -0 and +0 together.
bool IsAscending(const std::vector<double>& grid, std::size_t count) {
  if (count == 0) return true;
  if (std::isnan(grid[0])) return false;
  bool ascending = true;
  InChunks(static_cast<std::ptrdiff_t>(count) - 1, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t k = begin; k < end; ++k) {
      // false for a NaN on either side as well
      if (!(grid[k] <= grid[k + 1])) {
        ascending = false;
        return false;
      }
    }
    return true;
  });
  return ascending;
}

// One merge of ascending keys with sorted x: the count at a key is the number of elements of x
// passed when it is reached. key_at(i) is the i-th key, store(i, count) takes its count; the
// merge polls once per kPollChunk elements passed or keys reached.
template <typename KeyAt, typename Store>
void MergeCounts(const WorkVector<std::uint64_t>& sorted_x, std::size_t keys, KeyAt key_at, Store store) {
  std::ptrdiff_t until_poll = kPollChunk;
  const auto step = [&until_poll] {
    if (--until_poll == 0) {
      PollInterrupt();
      until_poll = kPollChunk;
    }
  };
  std::size_t below = 0;
  for (std::size_t i = 0; i < keys; ++i) {
    const std::uint64_t key = key_at(i);
    while (below < sorted_x.size() && sorted_x[below] <= key) {
      ++below;
      step();
    }
    store(i, static_cast<int>(below));
    step();
  }
}

}  // namespace

std::vector<int> CountsAtGridPoints(Rcpp::NumericVector x, const std::vector<double>& grid) {
  const R_xlen_t n = x.size();
  std::vector<int> counts(grid.size());
  if (n == 0) return counts;
  if (ScanIsCheaper(n, grid.size())) {
    // CountAtOrBelow polls during each scan
    std::transform(grid.begin(), grid.end(), counts.begin(),
                   [&x](double t) { return CountAtOrBelow(x, t); });
    return counts;
  }
  // A NaN anywhere in x makes every count missing.
  if (HasNaN(x)) return std::vector<int>(grid.size(), NA_INTEGER);

  WorkVector<std::uint64_t> sorted_x(n);
  InChunks(n, [&](R_xlen_t begin, R_xlen_t end) {
    std::transform(x.begin() + begin, x.begin() + end, sorted_x.begin() + begin, OrderedKey);
    return true;
  });
  RadixSort(sorted_x);

  // The grid is y followed by one more point, and y is usually ascending already: then the
  // points of y merge with x as they stand, and the last point is counted by a binary search.
  const std::size_t body = grid.size() - 1;
  if (IsAscending(grid, body)) {
    MergeCounts(sorted_x, body, [&grid](std::size_t k) { return OrderedKey(grid[k]); },
                [&counts](std::size_t k, int count) { counts[k] = count; });
    const double last = grid[body];
    counts[body] = std::isnan(last) ? NA_INTEGER
                                    : static_cast<int>(std::upper_bound(sorted_x.begin(), sorted_x.end(),
                                                                        OrderedKey(last)) -
                                                       sorted_x.begin());
    return counts;
  }

  // Otherwise the points, NaN aside, are sorted with their indices first.
  WorkVector<KeyedPoint> points;
  points.reserve(grid.size());
  InChunks(static_cast<std::ptrdiff_t>(grid.size()), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t k = begin; k < end; ++k) {
      if (std::isnan(grid[k])) {
        counts[k] = NA_INTEGER;
      } else {
        points.push_back({OrderedKey(grid[k]), static_cast<std::size_t>(k)});
      }
    }
    return true;
  });
  RadixSort(points, [](const KeyedPoint& point) { return point.key; });
  MergeCounts(sorted_x, points.size(), [&points](std::size_t i) { return points[i].key; },
              [&](std::size_t i, int count) { counts[points[i].index] = count; });
  return counts;
}

std::vector<double> EcdfAtGridPoints(Rcpp::NumericVector x, const std::vector<double>& grid) {
  const double r = 1.0 / static_cast<double>(x.size());
  const std::vector<int> counts = CountsAtGridPoints(x, grid);
  std::vector<double> ecdf(counts.size());
  InChunks(static_cast<std::ptrdiff_t>(counts.size()), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    std::transform(counts.begin() + begin, counts.begin() + end, ecdf.begin() + begin,
                   [r](int count) { return EcdfValue(count, r); });
    return true;
  });
  return ecdf;
}

std::vector<double> StepWidths(const std::vector<double>& grid) {
  std::vector<double> widths(grid.empty() ? 0 : grid.size() - 1);
  InChunks(static_cast<std::ptrdiff_t>(widths.size()), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t k = begin; k < end; ++k) widths[k] = grid[k + 1] - grid[k];
    return true;
  });
  return widths;
}

#include "strict_fp_end.h"
