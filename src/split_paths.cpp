// The share of splits whose statistic reaches the observed one, summed over the lattice paths of
// the splits, where the values are too many to enumerate but the paths' states are few.
//
// A split is a path through the states (k, a): after the k-th smallest pooled value it has taken
// a values of x, and the next value is an x with probability (p - a) / (N - k), which makes every
// split equally likely. Its statistic is the sum, gap after gap, of the non-negative terms
// d_k (N a - p k)^2, which depend on the state alone. So the law of the partial sum at every
// state follows from those of the states before it, and the law of T at (N, p): (p + 1) (q + 1)
// states however many splits there are.
//
// The partial sums are held on a grid of width h, a fixed share of the mean of T over splits. A
// term that moves a sum between two grid points is shared between them in proportion to its
// distance from each, so that every path keeps its sum on average, within a rounding of at most
// h a term; the grid's law of T is read with each point spread over the two grid widths about it.
// Both smooth T's law by a spread of about h sqrt(N / 6), and the tail share moves only with the
// curvature of that law: at 32 grid points to the mean it was within 1.1 % of exact counts from
// 1e-3 to 1 at 12 + 10 normal values (a median of 0.25 %).
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"
#include "vector4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// The mean over splits of the gap sum sum_k d_k (N a_k - p k)^2: the k-th excess has the
// variance of N times a hypergeometric count, k p q (N - k) / (N - 1).
double MeanGapSum(const PooledSample& pooled) {
  const double n = static_cast<double>(pooled.p) + pooled.q;
  const double pq = static_cast<double>(pooled.p) * pooled.q;
  double mean = 0.0;
  for (std::size_t k = 1; k <= pooled.gaps.size(); ++k) {
    const double kk = static_cast<double>(k);
    mean += pooled.gaps[k - 1] * (kk * pq * (n - kk) / (n - 1));
  }
  return mean;
}

// The share at or beyond grid point c of a grid point's mass at i, spread over [i - 1, i + 1]
// as a triangle: continuous and non-increasing in c.
double SpreadShareBeyond(double i, double c) {
  const double d = i - c;
  if (d >= 1) return 1.0;
  if (d <= -1) return 0.0;
  return d >= 0 ? 1 - (1 - d) * (1 - d) / 2 : (1 + d) * (1 + d) / 2;
}

// to[j] += stay * from[j - shift] + move * from[j - shift - 1] for j in [first, last], the grid
// points that a state's term moves its law to, two points a vector: each lane forms the scalar
// expression, so the sums are those of the plain loop to the bit (the loop is most of the cost
// of a test far in the tail at 300 + 300 values).
void MoveShares(double* to, const double* from, int shift, double stay, double move, int first,
                int last) {
  const Vector2 stays = {stay, stay}, moves = {move, move};
  int j = first;
  for (; j < last; j += 2) {
    Vector2 here, below, sum;
    std::memcpy(&here, from + (j - shift), sizeof here);
    std::memcpy(&below, from + (j - shift - 1), sizeof below);
    std::memcpy(&sum, to + j, sizeof sum);
    sum += stays * here + moves * below;
    std::memcpy(to + j, &sum, sizeof sum);
  }
  for (; j <= last; ++j) to[j] += stay * from[j - shift] + move * from[j - shift - 1];
}

}  // namespace

double SpreadShareAtOrBeyond(const double* law, int low, int high, double at, double beyond) {
  double share = beyond;
  for (int i = low; i <= high; ++i) share += law[i] * SpreadShareBeyond(i, at);
  return share;
}

double PathThresholdMeans(const PooledSample& pooled) {
  const double mean = MeanGapSum(pooled);
  if (!(mean > 0 && std::isfinite(mean))) return NAN;
  return AtLeastThreshold(ObservedGapSum(pooled), pooled.positive) / mean;
}

PathTail PathTailOf(const PooledSample& pooled, double bins_per_mean, int most_bins,
                    double means) {
  const int p = pooled.p;
  const int q = pooled.q;
  const int n = p + q;
  const double mean = MeanGapSum(pooled);
  if (!(mean > 0 && std::isfinite(mean))) return {NAN, false, 0.0};
  const double threshold = std::isnan(means)
                               ? AtLeastThreshold(ObservedGapSum(pooled), pooled.positive)
                               : means * mean;
  const double width = mean / bins_per_mean;
  // the threshold in grid widths; a sum that passes grid point `bins` reaches it whatever follows
  const double c = threshold / width;
  const bool resolved = c <= most_bins - 2;
  const int bins = resolved ? static_cast<int>(std::floor(c)) + 2 : most_bins;
  // each state's law on grid points 0..bins - 1, stored one place on, so that place 0 (the point
  // below 0) is always empty
  const int stride = bins + 2;
  std::vector<double> now(static_cast<std::size_t>(p + 1) * stride, 0.0);
  std::vector<double> next(now.size(), 0.0);
  std::vector<int> low(p + 1, bins), high(p + 1, -1), next_low(p + 1, bins), next_high(p + 1, -1);
  now[1] = 1.0;
  low[0] = high[0] = 0;
  // each gap in grid widths, so that a term is a product: a state visit is a few operations
  std::vector<double> gap_widths(pooled.gaps.size());
  for (std::size_t k = 0; k < gap_widths.size(); ++k) gap_widths[k] = pooled.gaps[k] / width;
  double beyond = 0.0;  // the mass of sums past the last grid point
  double cells = 0.0;
  double polled = 0.0;
  // a large grid takes seconds to minutes over all states
  InterruptPoll poll(kInterruptInterval);
  for (int k = 0; k < n; ++k) {
    poll.Add(cells - polled);
    polled = cells;
    const int first_a = std::max(0, k - q), last_a = std::min(k, p);
    const double values_left = static_cast<double>(n - k);
    for (int a = first_a; a <= last_a; ++a) {
      if (high[a] < low[a]) continue;
      double* const from = &now[static_cast<std::size_t>(a) * stride + 1];
      const double to_x = (p - a) / values_left;
      for (int b = a; b <= a + 1; ++b) {
        const double chance = b > a ? to_x : 1 - to_x;
        if (!(chance > 0)) continue;
        // the term of the gap after value k + 1 (none after the last), in grid widths
        double term = 0.0;
        if (k + 1 < n) {
          const double excess = static_cast<double>(n) * b - static_cast<double>(p) * (k + 1);
          term = GapTerm(gap_widths[k], excess);
        }
        cells += high[a] - low[a] + 2;
        if (term >= bins) {
          // every sum of the state passes the grid
          beyond += chance * std::accumulate(from + low[a], from + high[a] + 1, 0.0);
          continue;
        }
        const int shift = static_cast<int>(std::floor(term));
        const double part = term - shift;
        const double stay = chance * (1 - part);
        const double move = chance * part;
        double* const to = &next[static_cast<std::size_t>(b) * stride + 1];
        // grid point j of the next state takes from points j - shift and j - shift - 1
        const int first = low[a] + shift;
        const int last = std::min(high[a] + shift + 1, bins - 1);
        MoveShares(to, from, shift, stay, move, first, last);
        for (int j = std::max(first, bins); j <= high[a] + shift + 1; ++j) {
          beyond += stay * from[j - shift] + move * from[j - shift - 1];
        }
        if (first < bins) {
          next_low[b] = std::min(next_low[b], first);
          next_high[b] = std::max(next_high[b], last);
        }
      }
      std::fill(from + low[a], from + high[a] + 1, 0.0);
      low[a] = bins;
      high[a] = -1;
    }
    // the states left empty are those of `low` and `high`, ready for the step after
    std::swap(now, next);
    std::swap(low, next_low);
    std::swap(high, next_high);
  }
  // the law at (N, p): past grid point c, or where c is beyond the grid, past its last point but
  // one, the bound of every share beyond it
  const double at = resolved ? c : most_bins - 2;
  const double* const last_state = &now[static_cast<std::size_t>(p) * stride + 1];
  return {SpreadShareAtOrBeyond(last_state, low[p], high[p], at, beyond), resolved, cells};
}

Rcpp::NumericVector PathTailShare(Rcpp::NumericVector x, Rcpp::NumericVector y,
                                  double bins_per_mean, int most_bins, double means) {
  const PooledSample pooled = SortedPooledSample(x, y);
  const PathTail path = PathTailOf(pooled, bins_per_mean, most_bins, means);
  return Rcpp::NumericVector::create(path.share, path.resolved ? 1.0 : 0.0, path.cells);
}

#include "strict_fp_end.h"
