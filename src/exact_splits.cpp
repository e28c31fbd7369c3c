// Every split of the pooled sample: how many have a statistic at least that of the observed one.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The splits as the k-subsets of the smaller sample's positions, walked in revolving-door order
// (Knuth, TAOCP 7.2.1.3, Algorithm R): each subset leaves one position and takes another. The
// positions are c[1] < ... < c[k], with c[k + 1] = n as a sentinel.
class RevolvingDoor {
 public:
  RevolvingDoor(int n, int k) : k_(k), c_(k + 2) {
    for (int j = 1; j <= k; ++j) c_[j] = j - 1;
    c_[k + 1] = n;
  }
  const std::vector<int>& Positions() const { return c_; }
  // Moves to the next subset; false after the last. `left` and `entered` say what changed.
  bool Next(int* left, int* entered) {
    int j;
    if (k_ % 2 == 1) {
      if (c_[1] + 1 < c_[2]) return Move(1, c_[1] + 1, left, entered);
      j = 2;
    } else {
      if (c_[1] > 0) return Move(1, c_[1] - 1, left, entered);
      j = 2;
      goto increase;
    }
    for (;;) {
      // c[j] = c[j - 1] + 1 here: try to decrease c[j]
      if (j > k_) return false;
      if (c_[j] >= j) {
        *left = c_[j];
        *entered = j - 2;
        c_[j] = c_[j - 1];
        c_[j - 1] = j - 2;
        return true;
      }
      ++j;
    increase:
      // c[j - 1] = j - 2 here: try to increase c[j]
      if (j > k_) return false;
      if (c_[j] + 1 < c_[j + 1]) {
        *left = c_[j - 1];
        *entered = c_[j] + 1;
        c_[j - 1] = c_[j];
        c_[j] = c_[j] + 1;
        return true;
      }
      ++j;
    }
  }

 private:
  bool Move(int j, int to, int* left, int* entered) {
    *left = c_[j];
    *entered = to;
    c_[j] = to;
    return true;
  }
  int k_;
  std::vector<int> c_;
};

}  // namespace

double ExactSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  return ExactSplitCountOf(SortedPooledSample(x, y));
}

double ExactSplitCountOf(const PooledSample& pooled) {
  const int n = pooled.p + pooled.q;
  if (pooled.p == 0 || pooled.q == 0) return 0.0;
  const int k = std::min(pooled.p, pooled.q);
  const double divisor = static_cast<double>(pooled.p) * pooled.q * n;
  const double threshold = AtLeastThreshold(ObservedGapSum(pooled) / divisor, pooled.positive);
  const std::vector<double>& gaps = pooled.gaps;
  // The excesses N a_j - k j of the current subset at the gaps j = 1..n-1, exact integers: the
  // first subset holds the k lowest positions.
  std::vector<double> excess(n);
  for (int j = 1; j < n; ++j) excess[j] = static_cast<double>(n) * std::min(j, k) - static_cast<double>(k) * j;
  // The statistic of a subset, summed as every pass sums it (so a split equal to the observed
  // one gives the same bits).
  auto exact_sum = [&]() {
    double sum = 0.0;
    for (int j = 1; j < n; ++j) sum += GapTerm(gaps[j - 1], excess[j]);
    return sum;
  };
  // The running sum is updated by each exchange; `error` bounds how far it may be from the exact
  // sum of the subset (each update adds the rounding of a sum of its terms and of the addition).
  // Where the bound leaves the comparison with the threshold open, the sum is recomputed.
  const double raw_threshold = threshold * divisor;
  const double recompute_error = (n + 2) * DBL_EPSILON;
  double sum = exact_sum();
  double error = recompute_error * sum;
  double count = 0.0;
  RevolvingDoor door(n, k);
  InterruptPoll poll(kInterruptInterval);
  int left = 0;
  int entered = 0;
  do {
    const double margin = error + recompute_error * std::fabs(sum) + DBL_MIN;
    if (sum - margin >= raw_threshold * (1 + 4 * DBL_EPSILON)) {
      count += 1;
    } else if (sum + margin >= raw_threshold * (1 - 4 * DBL_EPSILON)) {
      sum = exact_sum();
      error = recompute_error * sum;
      count += sum / divisor >= threshold;
      poll.Add(n);
    }
    if (!door.Next(&left, &entered)) break;
    // a_j falls by one between the position that left and the one that entered, or rises
    const int from = std::min(left, entered) + 1;
    const int to = std::max(left, entered);
    const double step = left < entered ? -static_cast<double>(n) : static_cast<double>(n);
    double delta = 0.0;
    double size = 0.0;
    for (int j = from; j <= to; ++j) {
      // (e + s)^2 - e^2 = s (2 e + s), an exact integer
      const double term = gaps[j - 1] * (step * (2 * excess[j] + step));
      delta += term;
      size += std::fabs(term);
      excess[j] += step;
    }
    sum += delta;
    error += DBL_EPSILON * ((to - from + 2) * size + std::fabs(sum));
    if (error > 1e-8 * std::fabs(sum)) {
      sum = exact_sum();
      error = recompute_error * sum;
      poll.Add(n);
    }
    poll.Add(to - from + 1);
  } while (true);
  return count;
}

#include "strict_fp_end.h"
