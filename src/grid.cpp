#include "strict_fp.h"

#include "grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

double SampleMaximum(Rcpp::NumericVector x) {
  const R_xlen_t n = x.size();
  if (n == 0) return R_NegInf;
  double cur = x[0];
  if (R_isnancpp(cur)) return cur;
  for (R_xlen_t k = 1; k < n; ++k) {
    const double xk = x[k];
    if (R_isnancpp(xk)) return xk;
    // Strictly greater: of equal largest values the first is kept (-0 before +0 stays -0).
    if (xk > cur) cur = xk;
  }
  return cur;
}

std::vector<double> BuildEvaluationGrid(Rcpp::NumericVector y, double xmax) {
  std::vector<double> grid(y.begin(), y.end());
  grid.push_back(xmax);
  return grid;
}

int CountAtOrBelow(Rcpp::NumericVector x, double t) {
  const R_xlen_t n = x.size();
  if (n == 0) return 0;
  if (R_isnancpp(t)) return NA_INTEGER;
  int count = 0;
  for (R_xlen_t i = 0; i < n; ++i) {
    const double xi = x[i];
    if (R_isnancpp(xi)) return NA_INTEGER;
    count += (xi <= t);
  }
  return count;
}

namespace {

bool HasNaN(Rcpp::NumericVector x) {
  return std::any_of(x.begin(), x.end(), [](double v) { return R_isnancpp(v); });
}

// Sorting costs about n log2(n) comparisons against n per point for a scan, so scanning wins
// while the points are fewer than log2(n).
bool ScanIsCheaper(R_xlen_t n, std::size_t points) {
  return static_cast<double>(points) < std::log2(static_cast<double>(n) + 1.0);
}

// An unsigned key whose order is the numeric order of the (non-NaN) double v, with -0 and +0
// mapped to the same key since counting compares them as equal.
std::uint64_t OrderedKey(double v) {
  if (v == 0.0) v = 0.0;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  return (bits & kSign) ? ~bits : (bits | kSign);
}

struct KeyedPoint {
  std::uint64_t key;
  std::size_t index;
};

std::uint64_t KeyOf(std::uint64_t key) { return key; }
std::uint64_t KeyOf(const KeyedPoint& point) { return point.key; }

// Least-significant-digit radix sort by 64-bit key in six passes of 11 bits, skipping the passes
// in which every key has the same digit: linear time, where comparison sorts of a million
// points spend most of theirs.
template <typename Item>
void RadixSort(std::vector<Item>& items) {
  constexpr int kBits = 11;
  constexpr int kPasses = 6;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  if (items.size() < 2) return;
  std::vector<std::array<std::size_t, kBuckets>> offsets(kPasses);
  for (auto& pass : offsets) pass.fill(0);
  for (const Item& item : items) {
    const std::uint64_t key = KeyOf(item);
    for (int pass = 0; pass < kPasses; ++pass) ++offsets[pass][(key >> (pass * kBits)) & (kBuckets - 1)];
  }
  std::vector<Item> buffer(items.size());
  for (int pass = 0; pass < kPasses; ++pass) {
    auto& offset = offsets[pass];
    const int shift = pass * kBits;
    if (offset[(KeyOf(items[0]) >> shift) & (kBuckets - 1)] == items.size()) continue;
    std::size_t start = 0;
    for (std::size_t& slot : offset) {
      const std::size_t count = slot;
      slot = start;
      start += count;
    }
    for (const Item& item : items) buffer[offset[(KeyOf(item) >> shift) & (kBuckets - 1)]++] = item;
    items.swap(buffer);
  }
}

}  // namespace

std::vector<int> CountsAtGridPoints(Rcpp::NumericVector x, const std::vector<double>& grid) {
  const R_xlen_t n = x.size();
  std::vector<int> counts(grid.size());
  if (n == 0) return counts;
  if (ScanIsCheaper(n, grid.size())) {
    std::transform(grid.begin(), grid.end(), counts.begin(),
                   [&x](double t) { return CountAtOrBelow(x, t); });
    return counts;
  }
  // A NaN anywhere in x makes every count missing.
  if (HasNaN(x)) return std::vector<int>(grid.size(), NA_INTEGER);

  // Both x and the grid points in ascending order, then one merge: the count at a point is the
  // number of elements of x passed when it is reached.
  std::vector<std::uint64_t> sorted_x(n);
  std::transform(x.begin(), x.end(), sorted_x.begin(), OrderedKey);
  RadixSort(sorted_x);
  std::vector<KeyedPoint> points;
  points.reserve(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k) {
    if (R_isnancpp(grid[k])) {
      counts[k] = NA_INTEGER;
    } else {
      points.push_back({OrderedKey(grid[k]), k});
    }
  }
  RadixSort(points);
  std::size_t below = 0;
  for (const KeyedPoint& point : points) {
    while (below < sorted_x.size() && sorted_x[below] <= point.key) ++below;
    counts[point.index] = static_cast<int>(below);
  }
  return counts;
}

std::vector<double> EcdfAtGridPoints(Rcpp::NumericVector x, const std::vector<double>& grid) {
  const double r = 1.0 / static_cast<double>(x.size());
  const std::vector<int> counts = CountsAtGridPoints(x, grid);
  std::vector<double> ecdf(counts.size());
  std::transform(counts.begin(), counts.end(), ecdf.begin(),
                 [r](int count) { return EcdfValue(count, r); });
  return ecdf;
}

std::vector<double> StepWidths(const std::vector<double>& grid) {
  std::vector<double> widths(grid.empty() ? 0 : grid.size() - 1);
  for (std::size_t k = 0; k < widths.size(); ++k) widths[k] = grid[k + 1] - grid[k];
  return widths;
}

#include "strict_fp_end.h"
