// Every split of the pooled sample: how many have a statistic at least that of the observed one.
#include "strict_fp.h"

#include "enumeration.h"
#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The splits as the k-subsets of the smaller sample's positions, walked in revolving-door order
// (Knuth, TAOCP 7.2.1.3, Algorithm R): each subset leaves one position and takes another. The
// positions are c[1] < ... < c[k], with c[k + 1] = n as a sentinel.
class RevolvingDoor {
 public:
  // From the subset c[1] < ... < c[k] (c[0] unused, c[k + 1] = n): Algorithm R's steps depend
  // on the current subset alone, so a walk may start anywhere in the order.
  explicit RevolvingDoor(std::vector<int> c) : k_(static_cast<int>(c.size()) - 2), c_(std::move(c)) {}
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

// The binomial coefficients C(m, t) for m <= n, t <= k, exact below 2^63 (larger ones saturate
// there).
class Binomials {
 public:
  Binomials(int n, int k) : k_(k), c_((n + 1) * static_cast<std::size_t>(k + 1), 0) {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    for (int m = 0; m <= n; ++m) {
      At(m, 0) = 1;
      for (int t = 1; t <= std::min(m, k); ++t) {
        const std::uint64_t a = At(m - 1, t - 1);
        const std::uint64_t b = t <= m - 1 ? At(m - 1, t) : 0;
        At(m, t) = a >= kTop - b ? kTop : a + b;
      }
    }
  }
  std::uint64_t operator()(int m, int t) const { return t > m ? 0 : c_[m * static_cast<std::size_t>(k_ + 1) + t]; }

 private:
  std::uint64_t& At(int m, int t) { return c_[m * static_cast<std::size_t>(k_ + 1) + t]; }
  int k_;
  std::vector<std::uint64_t> c_;
};

// The subset at `rank` of the revolving-door order of the k-subsets of 0..n-1, as RevolvingDoor
// holds it. The order G(n, k) is G(n - 1, k) followed by G(n - 1, k - 1) reversed, each of those
// subsets with n - 1 added (Knuth, TAOCP 7.2.1.3), which Algorithm R walks from {0, ..., k - 1}.
std::vector<int> RevolvingDoorSubset(const Binomials& choose, int n, int k, std::uint64_t rank) {
  std::vector<int> c(k + 2);
  c[k + 1] = n;
  int m = n;
  int t = k;
  bool reversed = false;
  while (t > 0) {
    if (reversed) rank = choose(m, t) - 1 - rank;
    const std::uint64_t without = choose(m - 1, t);
    reversed = rank >= without;
    if (reversed) {
      c[t] = m - 1;
      rank -= without;
      --t;
    }
    --m;
  }
  return c;
}

// The count of one block of ranks of the revolving-door walk over the splits.
class SplitWalk {
 public:
  explicit SplitWalk(const PooledSample& pooled)
      : gaps_(pooled.gaps),
        n_(pooled.p + pooled.q),
        k_(std::min(pooled.p, pooled.q)),
        divisor_(static_cast<double>(pooled.p) * pooled.q * n_),
        threshold_(AtLeastThreshold(ObservedGapSum(pooled) / divisor_, pooled.positive)),
        choose_(n_, k_) {}
  int n() const { return n_; }
  std::uint64_t Splits() const { return choose_(n_, k_); }

  double Count(std::uint64_t first, std::uint64_t size) const {
    const int n = n_;
    const int k = k_;
    const std::vector<double>& gaps = gaps_;
    RevolvingDoor door(RevolvingDoorSubset(choose_, n, k, first));
    // The excesses N a_j - k j of the current subset at the gaps j = 1..n-1, exact integers.
    std::vector<double> excess(n);
    {
      const std::vector<int>& c = door.Positions();
      int below = 0;
      for (int j = 1; j < n; ++j) {
        while (below < k && c[below + 1] < j) ++below;
        excess[j] = static_cast<double>(n) * below - static_cast<double>(k) * j;
      }
    }
    // The statistic of a subset, summed as every pass sums it (so a split equal to the observed
    // one gives the same bits).
    auto exact_sum = [&]() {
      double sum = 0.0;
      for (int j = 1; j < n; ++j) sum += GapTerm(gaps[j - 1], excess[j]);
      return sum;
    };
    // The running sum is updated by each exchange; `error` bounds how far it may be from the
    // exact sum of the subset (each update adds the rounding of a sum of its terms and of the
    // addition). Where the bound leaves the comparison with the threshold open, the sum is
    // recomputed, so that each subset is counted as its exact sum compares, wherever the walk
    // started.
    const double raw_threshold = threshold_ * divisor_;
    const double recompute_error = (n + 2) * DBL_EPSILON;
    double sum = exact_sum();
    double error = recompute_error * sum;
    double count = 0.0;
    int left = 0;
    int entered = 0;
    for (std::uint64_t r = 0;;) {
      const double margin = error + recompute_error * std::fabs(sum) + DBL_MIN;
      if (sum - margin >= raw_threshold * (1 + 4 * DBL_EPSILON)) {
        count += 1;
      } else if (sum + margin >= raw_threshold * (1 - 4 * DBL_EPSILON)) {
        sum = exact_sum();
        error = recompute_error * sum;
        count += sum / divisor_ >= threshold_;
      }
      if (++r == size || !door.Next(&left, &entered)) break;
      // a_j falls by one between the position that left and the one that entered, or rises
      const int from = std::min(left, entered) + 1;
      const int to = std::max(left, entered);
      const double step = left < entered ? -static_cast<double>(n) : static_cast<double>(n);
      double delta = 0.0;
      double size_of = 0.0;
      for (int j = from; j <= to; ++j) {
        // (e + s)^2 - e^2 = s (2 e + s), an exact integer
        const double term = gaps[j - 1] * (step * (2 * excess[j] + step));
        delta += term;
        size_of += std::fabs(term);
        excess[j] += step;
      }
      sum += delta;
      error += DBL_EPSILON * ((to - from + 2) * size_of + std::fabs(sum));
      if (error > 1e-8 * std::fabs(sum)) {
        sum = exact_sum();
        error = recompute_error * sum;
      }
    }
    return count;
  }

 private:
  const std::vector<double>& gaps_;
  int n_;
  int k_;
  double divisor_;
  double threshold_;
  Binomials choose_;
};

// An exchange of the walk costs a few units of work on average.
constexpr double kExchangeWork = 4.0;

}  // namespace

double ExactSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  return ExactSplitCountOf(SortedPooledSample(x, y), PassThreads());
}

double ExactSplitCountOf(const PooledSample& pooled, int threads) {
  if (pooled.p == 0 || pooled.q == 0) return 0.0;
  const SplitWalk walk(pooled);
  const std::uint64_t splits = walk.Splits();
  if (splits >= std::uint64_t{1} << 62) throw std::invalid_argument("too many splits to enumerate");
  return CountInBlocks(splits, RanksPerBlock(walk.n()), kExchangeWork, threads,
                       [&walk](std::uint64_t first, std::uint64_t size) { return walk.Count(first, size); });
}

#include "strict_fp_end.h"
