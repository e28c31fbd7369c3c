// The tail of T over splits, counted exactly by branch and bound over the sorted pooled order.
//
// A split is a lattice path: at the end of each block of tied pooled values it has taken some
// number a of x values, and T is the sum over the gaps between blocks of non-negative terms
// d (N a - p G)^2 that depend on a alone (G the pooled values up to the gap). The paths are
// walked block by block; at a node (block, a, partial sum s) the smallest and largest sums that
// the rest of a path can add, found beforehand by dynamic programming over (block, a), decide
// whole subtrees at once: if s plus the smallest rest reaches the threshold every completion
// counts (choose(values left, x values left) of them), if s plus the largest rest falls short
// none does. Far tails are decided near the root. A block of m tied values that takes r x values
// stands for choose(m, r) splits, so few distinct values make few nodes.
//
// The partial sums are formed gap after gap in the order of every other pass, so that a path
// whose fate is left open to the end gets exactly the bits that the enumeration gives its split;
// subtrees are decided at once only where the rounding of the sums cannot change their fate.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"
#include "tail_count.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

// The blocks of tied values of the sorted pooled sample: the count of pooled values up to the
// end of each block, and the gap after it (the last block has none).
struct Blocks {
  std::vector<int> end;
  std::vector<double> gap;
};

// `mirrored` walks the pooled order from the largest value down: x then counts p - a_k at the
// gap N - k, and each gap's term is the same number, since its excess only changes sign.
Blocks TiedBlocks(const PooledSample& pooled, bool mirrored) {
  Blocks blocks;
  const int n = pooled.p + pooled.q;
  for (int k = 1; k < n; ++k) {
    const int at = mirrored ? n - k : k;
    if (pooled.gaps[at - 1] != 0) {
      blocks.end.push_back(k);
      blocks.gap.push_back(pooled.gaps[at - 1]);
    }
  }
  blocks.end.push_back(n);
  blocks.gap.push_back(0.0);
  return blocks;
}

// Subtrees are decided the sooner, the larger the terms met first: the walk starts from the end
// whose half of the pooled order carries the larger sum of gap widths times G (N - G), the
// scale of a gap's term over splits.
bool LargerTermsAtTop(const PooledSample& pooled) {
  const int n = pooled.p + pooled.q;
  double low = 0.0, high = 0.0;
  for (int k = 1; k < n; ++k) {
    const double w = pooled.gaps[k - 1] * (static_cast<double>(k) * (n - k));
    if (2 * k <= n) low += w; else high += w;
  }
  return high > low;
}

// The states a of the path at the end of block j: max(0, G - q) <= a <= min(p, G).
struct StateRange {
  int low;
  int high;
};

StateRange States(int end, int p, int q) { return {std::max(0, end - q), std::min(p, end)}; }

// The term of the gap after a block for a path at a, as every pass forms it.
inline double BlockTerm(const Blocks& blocks, int j, int a, double n, double p) {
  return GapTerm(blocks.gap[j], n * a - p * static_cast<double>(blocks.end[j]));
}

// The smallest and the largest sums of the terms after block j over the completions of a path at
// a there, for every state: rest[j][a - low_j]. From block j to j + 1 a path takes b in
// [a, a + m] within the states of j + 1 (m the size of block j + 1); both window ends rise with
// a, so a monotone queue gives every window's extreme in one sweep.
struct RestBounds {
  std::vector<std::size_t> offset;
  std::vector<double> least;
  std::vector<double> most;
};

template <typename Better>
void SweepWindows(const std::vector<double>& next, StateRange here, StateRange there, int m,
                  Better better, double* out) {
  std::deque<int> queue;  // states b of block j + 1, their values monotone in `better`
  int added = there.low;
  for (int a = here.low; a <= here.high; ++a) {
    const int last = std::min(a + m, there.high);
    for (; added <= last; ++added) {
      while (!queue.empty() && !better(next[queue.back() - there.low], next[added - there.low])) {
        queue.pop_back();
      }
      queue.push_back(added);
    }
    while (queue.front() < a) queue.pop_front();
    out[a - here.low] = next[queue.front() - there.low];
  }
}

RestBounds CompletionBounds(const Blocks& blocks, int p, int q, InterruptPoll& poll) {
  const int count = static_cast<int>(blocks.end.size());
  const double n = static_cast<double>(p) + q;
  RestBounds bounds;
  bounds.offset.resize(count + 1);
  bounds.offset[0] = 0;
  for (int j = 0; j < count; ++j) {
    const StateRange s = States(blocks.end[j], p, q);
    bounds.offset[j + 1] = bounds.offset[j] + static_cast<std::size_t>(s.high - s.low + 1);
  }
  bounds.least.assign(bounds.offset[count], 0.0);
  bounds.most.assign(bounds.offset[count], 0.0);
  std::vector<double> low_next, high_next;
  for (int j = count - 2; j >= 0; --j) {
    const StateRange here = States(blocks.end[j], p, q);
    const StateRange there = States(blocks.end[j + 1], p, q);
    const int m = blocks.end[j + 1] - blocks.end[j];
    const int width = there.high - there.low + 1;
    low_next.resize(width);
    high_next.resize(width);
    // the term at the gap after block j + 1 plus the rest beyond it
    for (int b = there.low; b <= there.high; ++b) {
      const double term = j + 1 < count - 1 ? BlockTerm(blocks, j + 1, b, n, p) : 0.0;
      low_next[b - there.low] = term + bounds.least[bounds.offset[j + 1] + (b - there.low)];
      high_next[b - there.low] = term + bounds.most[bounds.offset[j + 1] + (b - there.low)];
    }
    SweepWindows(low_next, here, there, m, [](double u, double v) { return u < v; },
                 &bounds.least[bounds.offset[j]]);
    SweepWindows(high_next, here, there, m, [](double u, double v) { return u > v; },
                 &bounds.most[bounds.offset[j]]);
    poll.Add(4.0 * width);
  }
  return bounds;
}

// A node of the search: the path at a after block j (j = -1 before the first), its partial sum,
// the splits its prefix stands for, and the next state b of block j + 1 still to visit.
struct Node {
  int j;
  int a;
  double sum;
  Count weight;
  int next;
  int last;
};

}  // namespace

Rcpp::NumericVector TailSplitCount(Rcpp::NumericVector x, Rcpp::NumericVector y, double budget) {
  const TailCount c = TailSplitCountOf(SortedPooledSample(x, y), budget);
  return Rcpp::NumericVector::create(c.exact, c.log, c.finished ? 1.0 : 0.0, c.nodes);
}

TailCount TailSplitCountOf(const PooledSample& pooled, double budget) {
  const int p = pooled.p;
  const int q = pooled.q;
  const int n = p + q;
  TailCount result{0.0, -INFINITY, true, 0.0};
  if (p == 0 || q == 0) return result;
  // each block of tied values is at least one state of the table of bounds: a pooled sample of
  // more distinct values than the budget is given up before its blocks are formed
  if (pooled.positive + 1.0 > budget) {
    result.finished = false;
    return result;
  }
  const bool mirrored = LargerTermsAtTop(pooled);
  const Blocks blocks = TiedBlocks(pooled, mirrored);
  const int count = static_cast<int>(blocks.end.size());
  // the table of bounds costs one cell per state; beyond the budget the search is not begun
  double cells = 0.0;
  for (int j = 0; j < count; ++j) {
    const StateRange s = States(blocks.end[j], p, q);
    cells += s.high - s.low + 1;
  }
  if (cells > budget) {
    result.finished = false;
    return result;
  }
  InterruptPoll poll(kInterruptInterval);
  const RestBounds bounds = CompletionBounds(blocks, p, q, poll);
  const std::vector<double> lf = LogFactorials(n);
  const double divisor = static_cast<double>(p) * q * n;
  const double threshold = AtLeastThreshold(ObservedGapSum(pooled) / divisor, pooled.positive);
  // A sum of up to `count` rounded terms, the bounds formed in another order, and the division
  // by the divisor: a subtree is decided at once only beyond this relative margin.
  const double margin = 2 * (count + 8) * DBL_EPSILON;
  const double raw = threshold * divisor;
  const double reach = raw * (1 + margin);
  const double miss = raw * (1 - margin);
  // the binomial coefficients of each block of size m: choose(m, r) at weights[start[j] + r]
  std::vector<std::size_t> start(count + 1, 0);
  for (int j = 0; j < count; ++j) {
    const int m = blocks.end[j] - (j > 0 ? blocks.end[j - 1] : 0);
    start[j + 1] = start[j] + static_cast<std::size_t>(m + 1);
  }
  std::vector<Count> weights(start[count]);
  for (int j = 0; j < count; ++j) {
    const int m = blocks.end[j] - (j > 0 ? blocks.end[j - 1] : 0);
    for (int r = 0; r <= m; ++r) weights[start[j] + r] = Binomial(m, r, lf);
  }
  const double np = p;
  const double nn = n;
  CountSum total;
  double nodes = 0.0;
  std::vector<Node> stack;
  auto open = [&](int j, int a, double sum, const Count& weight) {
    const StateRange s = States(blocks.end[j + 1], p, q);
    const int m = blocks.end[j + 1] - (j >= 0 ? blocks.end[j] : 0);
    stack.push_back({j, a, sum, weight, std::max(a, s.low), std::min(a + m, s.high)});
  };
  open(-1, 0, 0.0, Count{1.0, 0.0});
  while (!stack.empty()) {
    Node& node = stack.back();
    if (node.next > node.last) {
      stack.pop_back();
      continue;
    }
    if (nodes >= budget) {
      result.finished = false;
      break;
    }
    nodes += 1;
    poll.Add(1.0);
    const int j = node.j + 1;
    const int b = node.next++;
    const Count weight = Product(node.weight, weights[start[j] + (b - node.a)]);
    if (j == count - 1) {
      // a whole path: its sum in the order of the enumeration, from the smallest pooled value up
      double sum = node.sum;
      if (mirrored) {
        sum = 0.0;
        for (std::size_t i = stack.size() - 1; i >= 1; --i) {
          sum += BlockTerm(blocks, stack[i].j, stack[i].a, nn, np);
        }
      }
      if (sum / divisor >= threshold) total.Add(weight);
      continue;
    }
    const double sum = node.sum + BlockTerm(blocks, j, b, nn, np);
    const std::size_t cell = bounds.offset[j] + static_cast<std::size_t>(b - States(blocks.end[j], p, q).low);
    if ((sum + bounds.least[cell]) * (1 - margin) >= reach) {
      total.Add(Product(weight, Binomial(n - blocks.end[j], p - b, lf)));
    } else if ((sum + bounds.most[cell]) * (1 + margin) < miss) {
      // no completion reaches the threshold
    } else {
      open(j, b, sum, weight);
    }
  }
  const Count c = total.Total();
  result.exact = c.exact;
  result.log = c.log;
  result.nodes = nodes;
  return result;
}

bool EverySplitAtLeast(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  return EverySplitAtLeastOf(SortedPooledSample(x, y));
}

bool EverySplitAtLeastOf(const PooledSample& pooled) {
  const int p = pooled.p;
  const int q = pooled.q;
  if (p == 0 || q == 0) return true;
  const double n = static_cast<double>(p) + q;
  const double divisor = static_cast<double>(p) * q * n;
  const double threshold = AtLeastThreshold(ObservedGapSum(pooled) / divisor, pooled.positive);
  // The split with a_k = floor(p k / N) at every gap keeps |N a_k - p k| below N, so its
  // statistic is below (sum of the gaps) N / (p q): a threshold above twice that (room for the
  // rounding of both sums) is missed by that split, found without the search below.
  double width = 0.0;
  for (const double gap : pooled.gaps) width += gap;
  if (std::isfinite(width) && threshold > 2 * width * (n / (static_cast<double>(p) * q))) {
    return false;
  }
  // Clamping any path to floor(p G / N) <= a <= ceil(p G / N) at every block keeps it a path and
  // shrinks every term, so the smallest sum over splits is that of a path in this band of at
  // most two states per block. Sums are formed gap after gap, and rounding is monotone, so the
  // smallest of them is the smallest sum any pass gets for a split.
  const Blocks blocks = TiedBlocks(pooled, false);
  const int count = static_cast<int>(blocks.end.size());
  double best[2] = {0.0, INFINITY};
  int state[2] = {0, -1};
  int previous_end = 0;
  for (int j = 0; j + 1 < count; ++j) {
    const int end = blocks.end[j];
    const StateRange s = States(end, p, q);
    const std::int64_t scaled = static_cast<std::int64_t>(p) * end;
    const int low = static_cast<int>(scaled / (p + q));
    const int high = static_cast<int>((scaled + p + q - 1) / (p + q));
    double next[2] = {INFINITY, INFINITY};
    int next_state[2] = {std::max(low, s.low), std::min(high, s.high)};
    const int m = end - previous_end;
    for (int i = 0; i < 2; ++i) {
      const int b = next_state[i];
      if (i == 1 && b == next_state[0]) break;
      const double term = BlockTerm(blocks, j, b, n, p);
      for (int h = 0; h < 2; ++h) {
        const int a = state[h];
        if (a < 0 || b < a || b > a + m) continue;
        next[i] = std::min(next[i], best[h] + term);
      }
    }
    best[0] = next[0];
    best[1] = next_state[1] == next_state[0] ? INFINITY : next[1];
    state[0] = next_state[0];
    state[1] = next_state[1] == next_state[0] ? -1 : next_state[1];
    previous_end = end;
  }
  const double least = std::min(best[0], best[1]);
  return least / divisor >= threshold;
}

#include "strict_fp_end.h"
