#include "strict_fp.h"

#include "grid.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

std::vector<int> CountsAtGridPoints(Rcpp::NumericVector x, const std::vector<double>& grid) {
  const R_xlen_t n = x.size();
  if (n == 0) return std::vector<int>(grid.size(), 0);
  if (ScanIsCheaper(n, grid.size())) {
    std::vector<int> counts(grid.size());
    std::transform(grid.begin(), grid.end(), counts.begin(),
                   [&x](double t) { return CountAtOrBelow(x, t); });
    return counts;
  }
  // A NaN anywhere in x makes every count missing.
  if (HasNaN(x)) return std::vector<int>(grid.size(), NA_INTEGER);
  std::vector<double> sorted(x.begin(), x.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> counts(grid.size());
  std::transform(grid.begin(), grid.end(), counts.begin(), [&sorted](double t) {
    if (R_isnancpp(t)) return NA_INTEGER;
    // Elements e with !(t < e) are those with e <= t under IEEE comparison (-0 == +0).
    return static_cast<int>(std::upper_bound(sorted.begin(), sorted.end(), t) - sorted.begin());
  });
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
