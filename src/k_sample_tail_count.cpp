// The tail of T_k over assignments, counted exactly by branch and bound over the sorted pooled
// order.
//
// An assignment is walked position by position, each taking the label of a sample with room
// left. At the end of each block of tied values (where the gap after it is positive) the partial
// sum of the gap terms and bounds on what the rest can add decide whole subtrees at once: if the
// partial sum plus the smallest rest reaches the threshold every completion counts (a
// multinomial coefficient of them), if the partial sum plus the largest rest falls short none
// does. The rest is bounded exactly, by dynamic programming over the vectors of counts, where
// their number prod (n_i + 1) fits the budget; beyond it sample by sample: S_j = sum_i (N c_ij - n_i j)^2 / n_i, and the
// smallest (largest) sum of sample i's own terms over the completions of its count, found
// beforehand by dynamic programming over (position, count), add up to a bound on the rest of
// S, attained or not; so do the bounds of one sample against the others merged (below). Within
// a block of ties the labels are taken in non-decreasing order, each
// arrangement standing for the multinomial number of assignments that share its counts.
//
// The partial sums are those of AssignmentGapSum(), from the same exact squares in the order of
// the gaps, so that an assignment whose fate is left open to the end gets the bits that the
// enumeration gives it; subtrees are decided at once only beyond the rounding of the bounds.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "tail_count.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The counts c that sample i can have after j positions: max(0, n_i - (N - j)) <= c <= min(n_i, j).
inline int LowestCount(int size, int n, int j) { return std::max(0, size - (n - j)); }
inline int HighestCount(int size, int j) { return std::min(size, j); }

// For each sample i and position j = 0..N, the smallest and largest sums over the gaps after j
// of gap_g (N c_g - n_i g)^2 / n_i over the ways its count c can go on: at
// cell[offset[i (N + 1) + j] + c - lowest].
struct SampleRestBounds {
  std::vector<std::size_t> offset;
  std::vector<double> least;
  std::vector<double> most;
};

// The cells of SampleRestBounds: sample i has HighestCount - LowestCount + 1 counts after each
// of the N + 1 positions, which add up to (N - n_i) n_i + N + 1 (summed in closed form: a loop
// over k (N + 1) positions would take seconds for 1e5 samples of one value, before any budget).
double BoundCells(const std::vector<int>& sizes, int n) {
  double cells = 0.0;
  for (const int size : sizes) cells += (static_cast<double>(n) - size) * size + n + 1.0;
  return cells;
}

SampleRestBounds RestBoundsBySample(const std::vector<double>& gaps,
                                    const std::vector<int>& sizes, int n, InterruptPoll& poll) {
  const std::size_t k = sizes.size();
  SampleRestBounds bounds;
  bounds.offset.resize(k * (n + 1) + 1, 0);
  std::size_t at = 0;
  for (std::size_t i = 0; i < k; ++i) {
    for (int j = 0; j <= n; ++j) {
      bounds.offset[i * (n + 1) + j] = at;
      at += static_cast<std::size_t>(HighestCount(sizes[i], j) - LowestCount(sizes[i], n, j) + 1);
    }
  }
  bounds.offset[k * (n + 1)] = at;
  bounds.least.assign(at, 0.0);
  bounds.most.assign(at, 0.0);
  const double nn = n;
  for (std::size_t i = 0; i < k; ++i) {
    const int size = sizes[i];
    const double ni = size;
    for (int j = n - 1; j >= 0; --j) {
      const int low = LowestCount(size, n, j);
      const int high = HighestCount(size, j);
      const int next_low = LowestCount(size, n, j + 1);
      const int next_high = HighestCount(size, j + 1);
      const std::size_t here = bounds.offset[i * (n + 1) + j];
      const std::size_t there = bounds.offset[i * (n + 1) + j + 1];
      for (int c = low; c <= high; ++c) {
        double least = INFINITY;
        double most = -INFINITY;
        // the next position from another sample (b = c) or from this one (b = c + 1)
        for (int b = c; b <= c + 1; ++b) {
          if (b < next_low || b > next_high) continue;
          double term = 0.0;
          if (j + 1 < n) {
            const double excess = nn * b - ni * (j + 1.0);
            term = gaps[j] * (excess * excess / ni);
          }
          const double rest_low = term + bounds.least[there + (b - next_low)];
          const double rest_high = term + bounds.most[there + (b - next_low)];
          least = std::min(least, rest_low);
          most = std::max(most, rest_high);
        }
        bounds.least[here + (c - low)] = least;
        bounds.most[here + (c - low)] = most;
      }
      poll.Add(2.0 * (high - low + 1));
    }
  }
  return bounds;
}

// The smallest and largest rest over the completions of every vector of counts c (j = sum c
// positions taken), exactly, by dynamic programming over all prod (n_i + 1) of them: at the
// mixed-radix index sum c_i stride_i, each successor c + e_g at a larger index.
struct JointRestBounds {
  std::vector<std::size_t> stride;
  std::vector<double> least;
  std::vector<double> most;
};

double JointCells(const std::vector<int>& sizes) {
  double cells = 1.0;
  for (const int size : sizes) cells *= size + 1.0;
  return cells;
}

JointRestBounds JointBounds(const std::vector<double>& gaps, const std::vector<int>& sizes,
                            int n, InterruptPoll& poll) {
  const int k = static_cast<int>(sizes.size());
  JointRestBounds bounds;
  bounds.stride.resize(k);
  std::size_t states = 1;
  for (int i = 0; i < k; ++i) {
    bounds.stride[i] = states;
    states *= static_cast<std::size_t>(sizes[i] + 1);
  }
  bounds.least.assign(states, 0.0);
  bounds.most.assign(states, 0.0);
  std::vector<double> term(states, 0.0);
  std::vector<int> c(k, 0);
  const double nn = n;
  // the term of the gap after the positions of each state, then the bounds from the last state
  // down
  for (std::size_t index = 0; index < states; ++index) {
    std::size_t rest = index;
    int j = 0;
    for (int i = k - 1; i >= 0; --i) {
      c[i] = static_cast<int>(rest / bounds.stride[i]);
      rest %= bounds.stride[i];
      j += c[i];
    }
    if (j == 0 || j >= n) continue;
    double squares = 0.0;
    for (int i = 0; i < k; ++i) {
      const double excess = nn * c[i] - static_cast<double>(sizes[i]) * j;
      squares += excess * excess / sizes[i];
    }
    term[index] = gaps[j - 1] * squares;
  }
  for (std::size_t index = states; index-- > 0;) {
    std::size_t rest = index;
    for (int i = k - 1; i >= 0; --i) {
      c[i] = static_cast<int>(rest / bounds.stride[i]);
      rest %= bounds.stride[i];
    }
    double least = INFINITY, most = -INFINITY;
    for (int g = 0; g < k; ++g) {
      if (c[g] >= sizes[g]) continue;
      const std::size_t next = index + bounds.stride[g];
      least = std::min(least, term[next] + bounds.least[next]);
      most = std::max(most, term[next] + bounds.most[next]);
    }
    if (least == INFINITY) least = most = 0.0;  // every value placed
    bounds.least[index] = least;
    bounds.most[index] = most;
    poll.Add(k);
  }
  return bounds;
}

// The bounds on the rest of the sum after m positions: exact over the vectors of counts where
// they fit the budget (`joint`), else sample by sample. The rest is also at least that of sample
// i against the others merged: by Cauchy-Schwarz the excesses e of the other samples, which add
// up to -e_i, have sum e^2 / n at least e_i^2 / (N - n_i), so S_j >= e_i^2 (1 / n_i + 1 / (N -
// n_i)), sample i's own bound times N / (N - n_i); the largest of these bounds, or their sum,
// decides where it can.
struct RestBounds {
  bool joint;
  SampleRestBounds by_sample;
  JointRestBounds exact;
  std::vector<double> merged;
};

RestBounds RestBoundsOf(const PooledSamples& pooled, bool joint, InterruptPoll& poll) {
  const std::vector<int>& size = pooled.sizes;
  const int k = static_cast<int>(size.size());
  const int n = static_cast<int>(pooled.group.size());
  RestBounds rest;
  rest.joint = joint;
  if (joint) {
    rest.exact = JointBounds(pooled.gaps, size, n, poll);
  } else {
    rest.by_sample = RestBoundsBySample(pooled.gaps, size, n, poll);
  }
  rest.merged.resize(k);
  for (int i = 0; i < k; ++i) {
    rest.merged[i] = size[i] < n ? static_cast<double>(n) / (n - size[i]) : 1.0;
  }
  return rest;
}

// The smallest and largest rest after m positions whose counts are c[0..k).
void RestRange(const RestBounds& rest, const std::vector<int>& size, int n, int m, const int* c,
               double& least, double& most) {
  const int k = static_cast<int>(size.size());
  least = 0.0;
  most = 0.0;
  double one_against_rest = 0.0;
  if (rest.joint) {
    std::size_t index = 0;
    for (int i = 0; i < k; ++i) index += rest.exact.stride[i] * static_cast<std::size_t>(c[i]);
    least = rest.exact.least[index];
    most = rest.exact.most[index];
  }
  for (int i = 0; i < k && !rest.joint; ++i) {
    const std::size_t cell = rest.by_sample.offset[static_cast<std::size_t>(i) * (n + 1) + m] +
                             (c[i] - LowestCount(size[i], n, m));
    least += rest.by_sample.least[cell];
    most += rest.by_sample.most[cell];
    one_against_rest = std::max(one_against_rest, rest.by_sample.least[cell] * rest.merged[i]);
  }
  least = std::max(least, one_against_rest);
}

// The completions of a prefix of weight `weight` with counts c[0..k), `left` positions to go:
// weight (N - m)! / prod (n_i - c_i)!.
Count Completions(Count weight, const std::vector<int>& size, const int* c, int left,
                  const std::vector<double>& lf) {
  const int k = static_cast<int>(size.size());
  for (int i = 0; i < k && left > 0; ++i) {
    const int room = size[i] - c[i];
    weight = Product(weight, Binomial(left, room, lf));
    left -= room;
  }
  return weight;
}

}  // namespace

TailCount CountTailAssignments(const PooledSamples& pooled, double budget) {
  const std::vector<int>& size = pooled.sizes;
  const int k = static_cast<int>(size.size());
  const int n = static_cast<int>(pooled.group.size());
  TailCount result{0.0, -INFINITY, true, 0.0};
  // as the enumeration: no count where there is one value or an empty sample
  if (n < 2 || std::count(size.begin(), size.end(), 0) > 0) return result;
  // exact bounds over the vectors of counts where they fit the budget, else sample by sample
  const bool joint = JointCells(size) <= budget / 2;
  if (!joint && BoundCells(size, n) > budget) {
    result.finished = false;
    return result;
  }
  InterruptPoll poll(kInterruptInterval);
  const RestBounds rest = RestBoundsOf(pooled, joint, poll);
  const std::vector<double>& gaps = pooled.gaps;
  const double n2 = static_cast<double>(n) * n;
  const double threshold =
      AtLeastThreshold(AssignmentGapSum(gaps, pooled.group, size) / n2, pooled.positive);
  // Each term of the walk is within 3 units in the last place, those of the bounds within a few,
  // and both are sums of up to N non-negative terms: a subtree is decided at once only beyond
  // this relative margin.
  const double margin = 4 * (static_cast<double>(n) + k + 16) * DBL_EPSILON;
  const double raw = threshold * n2;
  const double reach = raw * (1 + margin);
  const double miss = raw * (1 - margin);
  const std::vector<double> lf = LogFactorials(n);
  const SquaresDesign design = DesignSquares(size);
  // the state after l positions, l = 0..N: samples[l k + i], counts[l k + i], squares[l],
  // partial[l] (the terms of gaps 1..l), the weight of the prefix, the label of position l, the
  // length of its block so far and of its run of equal labels at the block's end
  std::vector<SampleSquares> samples(static_cast<std::size_t>(n + 1) * k);
  std::copy(design.empty.begin(), design.empty.end(), samples.begin());
  std::vector<int> counts(static_cast<std::size_t>(n + 1) * k, 0);
  std::vector<GapSquares> squares(n + 1, GapSquares{0, 0, 0});
  std::vector<double> partial(n + 1, 0.0);
  std::vector<Count> weight(n + 1, Count{1.0, 0.0});
  std::vector<int> label(n + 1, 0), block(n + 1, 0), run(n + 1, 0), next(n + 1, 0);
  CountSum total;
  double nodes = 0.0;
  int l = 0;
  next[0] = 0;
  while (l >= 0) {
    // the next label for position l + 1 with room left
    int g = next[l];
    while (g < k && counts[static_cast<std::size_t>(l) * k + g] >= size[g]) ++g;
    if (g >= k) {
      --l;
      continue;
    }
    next[l] = g + 1;
    if (nodes >= budget) {
      result.finished = false;
      break;
    }
    nodes += 1;
    poll.Add(k);
    const int m = l + 1;
    const bool same_block = l >= 1 && gaps[l - 1] == 0;
    const int length = same_block ? block[l] : 0;
    const int equal = same_block && label[l] == g ? run[l] : 0;
    // the multinomial coefficient of the block grows by (length + 1) / (equal + 1), exactly
    const double grown = weight[l].exact * (length + 1.0);
    weight[m] = {grown < kExactLimit ? grown / (equal + 1.0) : NAN,
                 weight[l].log + (std::log(length + 1.0) - std::log(equal + 1.0))};
    label[m] = g;
    block[m] = length + 1;
    run[m] = equal + 1;
    std::copy_n(&counts[static_cast<std::size_t>(l) * k], k, &counts[static_cast<std::size_t>(m) * k]);
    ++counts[static_cast<std::size_t>(m) * k + g];
    std::copy_n(&samples[static_cast<std::size_t>(l) * k], k, &samples[static_cast<std::size_t>(m) * k]);
    squares[m] = squares[l];
    AddToSquares(squares[m], samples[static_cast<std::size_t>(m) * k + g], design.steps[g], design, l);
    if (m == n) {
      if (partial[l] / n2 >= threshold) total.Add(weight[m]);
      continue;
    }
    partial[m] = partial[l] + AssignmentGapTerm(gaps[l], squares[m], design);
    // within a block of ties the walk goes on: the labels of a block are decided together
    if (gaps[l] != 0) {
      const int* c = &counts[static_cast<std::size_t>(m) * k];
      double least, most;
      RestRange(rest, size, n, m, c, least, most);
      if ((partial[m] + least) * (1 - margin) >= reach) {
        // every completion counts
        total.Add(Completions(weight[m], size, c, n - m, lf));
        continue;
      }
      if ((partial[m] + most) * (1 + margin) < miss) continue;
    }
    l = m;
    // the next position, in the same block, takes a label at least this one's
    next[l] = gaps[l - 1] == 0 ? g : 0;
  }
  const Count c = total.Total();
  result.exact = c.exact;
  result.log = c.log;
  result.nodes = nodes;
  return result;
}

Rcpp::NumericVector KSampleTailCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes,
                                     double budget) {
  const TailCount counted = CountTailAssignments(SortedPooledSamples(values, sizes), budget);
  return Rcpp::NumericVector::create(counted.exact, counted.log, counted.finished ? 1.0 : 0.0,
                                     counted.nodes);
}

#include "strict_fp_end.h"
