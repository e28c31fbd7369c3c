// The share of assignments whose statistic T_k reaches the observed one, summed over the lattice
// paths of the assignments, where the values are too many to enumerate but the paths' states are
// few: the k-sample form of the share over the splits' paths (split_paths.cpp).
//
// An assignment is a path through the states c = (c_1, ..., c_k), the counts of each sample
// among the j smallest pooled values; the next value goes to sample i with probability
// (n_i - c_i) / (N - j), which makes every assignment equally likely. Its statistic is the sum,
// gap after gap, of the non-negative terms d_j S_j, S_j = sum_i (N c_i - n_i j)^2 / n_i, which
// depend on the state alone. So the law of the partial sum at every state follows from those of
// the (at most k) states before it, and the law of T_k at (n_1, ..., n_k): prod (n_i + 1)
// states, however many assignments there are.
//
// The partial sums are held on a grid of width h, a fixed share of the mean of T_k over
// assignments, as for two samples: a term that moves a sum between two grid points is shared
// between them in proportion to its distance from each, and the final law is read with each
// point spread as a triangle over the two grid widths about it. The states are visited in order
// of j, so that only two steps' grids are held at once; a state gathers the laws of the states
// before it, weighted by their chances, and moves the mixture by its own term once. A call
// visits about prod (n_i + 1) (k + 2) (b t + 2) grid points for b points to the mean and T_k at
// t means, at under a nanosecond each.
//
// Measured (tools/results/k-sample-path-accuracy.md): on 30 to 60 untied values (3 x 10, 3 x 20,
// 4 x 10, 5 x 8) within 4.7 % of long runs of random assignments above 1e-2 at 32 points to the
// mean (a median of 1.2 %) and 1.8 % at 64; within 2.9 % of exact tail counts from 1e-7 to 1e-5
// at 64 points and 0.2 % at 256. The grid smooths T_k's law, so atoms of it stay off on any
// grid: values rounded to one decimal (60 % tied) by up to 8 %, and designs of 15 to 18 values
// by up to 7 % above 1e-2, far more where one gap carries most of the variance.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The mean over assignments of N^-2 sum_j d_j S_j: each count c_i after j values is
// hypergeometric, so N c_i - n_i j has the variance j n_i (N - n_i) (N - j) / (N - 1), and the
// mean of S_j, summed over the samples, is j (N - j) N (k - 1) / (N - 1).
double MeanAssignmentGapSum(const PooledSamples& pooled) {
  const double n = static_cast<double>(pooled.group.size());
  const double samples = static_cast<double>(pooled.sizes.size());
  double mean = 0.0;
  for (std::size_t j = 1; j <= pooled.gaps.size(); ++j) {
    const double jj = static_cast<double>(j);
    mean += pooled.gaps[j - 1] * (jj * (n - jj) * (samples - 1) / (n * (n - 1)));
  }
  return mean;
}

// The states of the lattice by their mixed-radix index sum_i c_i stride_i, grouped by the number
// of values placed, j = sum_i c_i: those of step j are order[first[j]..first[j + 1]), in the
// order of their indices, and slot[index] is a state's place in its step.
struct StateLattice {
  std::vector<std::size_t> stride;
  std::vector<std::size_t> first;
  std::vector<std::size_t> order;
  std::vector<int> slot;
  std::size_t widest;  // the most states of one step
};

StateLattice LatticeOf(const std::vector<int>& sizes) {
  const int k = static_cast<int>(sizes.size());
  const int n = std::accumulate(sizes.begin(), sizes.end(), 0);
  StateLattice lattice;
  lattice.stride.resize(k);
  std::size_t states = 1;
  for (int i = 0; i < k; ++i) {
    lattice.stride[i] = states;
    states *= static_cast<std::size_t>(sizes[i]) + 1;
  }
  // the step of every index, its counts advanced as an odometer
  std::vector<int> step(states);
  std::vector<int> c(k, 0);
  int j = 0;
  for (std::size_t index = 0; index < states; ++index) {
    step[index] = j;
    for (int i = 0; i < k; ++i) {
      if (c[i] < sizes[i]) {
        ++c[i];
        ++j;
        break;
      }
      j -= c[i];
      c[i] = 0;
    }
  }
  lattice.first.assign(static_cast<std::size_t>(n) + 2, 0);
  for (const int s : step) ++lattice.first[s + 1];
  lattice.widest = *std::max_element(lattice.first.begin(), lattice.first.end());
  std::partial_sum(lattice.first.begin(), lattice.first.end(), lattice.first.begin());
  lattice.order.resize(states);
  lattice.slot.resize(states);
  std::vector<std::size_t> next(lattice.first.begin(), lattice.first.end() - 1);
  for (std::size_t index = 0; index < states; ++index) {
    const std::size_t at = next[step[index]]++;
    lattice.order[at] = index;
    lattice.slot[index] = static_cast<int>(at - lattice.first[step[index]]);
  }
  return lattice;
}

// The laws of the partial sum at the states of one step: state s on grid points 0..bins - 1 at
// mass[s stride + 1 + i], place 0 (the point below 0) kept empty, and its mass only on the
// points low[s]..high[s] (none where high < low).
struct StepLaws {
  std::vector<double> mass;
  std::vector<int> low;
  std::vector<int> high;
};

StepLaws EmptyLaws(std::size_t states, int bins) {
  const std::size_t stride = static_cast<std::size_t>(bins) + 2;
  return {std::vector<double>(states * stride, 0.0), std::vector<int>(states, bins),
          std::vector<int>(states, -1)};
}

// One state of the next step: the mixture of the laws of the states before it (`from`, at the
// slots `before` with weights `chance`) moved by the state's term, in grid widths. Mass moved
// past the last grid point is added to `beyond`; returns the grid points visited.
double GatherAndMove(const StepLaws& from, const int* before, const double* chance, int count,
                     double term, int bins, StepLaws& to, int slot, double& beyond) {
  const std::size_t stride = static_cast<std::size_t>(bins) + 2;
  int lo = bins, hi = -1;
  for (int g = 0; g < count; ++g) {
    lo = std::min(lo, from.low[before[g]]);
    hi = std::max(hi, from.high[before[g]]);
  }
  to.low[slot] = bins;
  to.high[slot] = -1;
  if (hi < lo) return 0.0;
  double* const mix = &to.mass[slot * stride + 1];
  std::fill(mix + lo - 1, mix + hi + 2, 0.0);
  double cells = hi - lo + 3.0;
  for (int g = 0; g < count; ++g) {
    const int s = before[g];
    const double* const law = &from.mass[s * stride + 1];
    for (int i = from.low[s]; i <= from.high[s]; ++i) mix[i] += chance[g] * law[i];
    cells += std::max(0, from.high[s] - from.low[s] + 1);
  }
  if (term >= bins) {
    // every sum of the state passes the grid
    beyond += std::accumulate(mix + lo, mix + hi + 1, 0.0);
    return cells;
  }
  const int shift = static_cast<int>(std::floor(term));
  const double part = term - shift;
  const double stay = 1 - part;
  // grid point i takes from points i - shift and i - shift - 1 of the mixture: first the points
  // past the grid, then the others from the top down, so that each reads the mixture before it
  // is overwritten
  const int first = lo + shift, last = hi + shift + 1;
  for (int i = std::max(first, bins); i <= last; ++i) {
    beyond += stay * mix[i - shift] + part * mix[i - shift - 1];
  }
  const int top = std::min(last, bins - 1);
  for (int i = top; i >= first; --i) mix[i] = stay * mix[i - shift] + part * mix[i - shift - 1];
  cells += last - first + 1;
  if (first <= top) {
    to.low[slot] = first;
    to.high[slot] = top;
  }
  return cells;
}

}  // namespace

double KSamplePathStepStates(const std::vector<int>& sizes) {
  double states = 1.0;
  for (const int size : sizes) states *= size + 1.0;
  if (!(states <= kMostKSamplePathStates)) return INFINITY;
  // the states of each step: the coefficients of prod_i (1 + x + ... + x^n_i)
  std::vector<double> steps(1, 1.0);
  for (const int size : sizes) {
    std::vector<double> wider(steps.size() + size, 0.0);
    for (std::size_t j = 0; j < steps.size(); ++j) {
      for (int c = 0; c <= size; ++c) wider[j + c] += steps[j];
    }
    steps.swap(wider);
  }
  return *std::max_element(steps.begin(), steps.end());
}

double KSamplePathThresholdMeans(const PooledSamples& pooled) {
  const double mean = MeanAssignmentGapSum(pooled);
  if (!(mean > 0 && std::isfinite(mean))) return NAN;
  const double n2 = static_cast<double>(pooled.group.size()) * pooled.group.size();
  return AtLeastThreshold(AssignmentGapSum(pooled.gaps, pooled.group, pooled.sizes) / n2,
                          pooled.positive) /
         mean;
}

PathTail KSamplePathTailOf(const PooledSamples& pooled, double bins_per_mean, int most_bins,
                           double means) {
  const std::vector<int>& size = pooled.sizes;
  const int k = static_cast<int>(size.size());
  const int n = static_cast<int>(pooled.group.size());
  const double mean = MeanAssignmentGapSum(pooled);
  if (!(mean > 0 && std::isfinite(mean))) return {NAN, false, 0.0};
  const double n2 = static_cast<double>(n) * n;
  const double threshold =
      std::isnan(means)
          ? AtLeastThreshold(AssignmentGapSum(pooled.gaps, pooled.group, size) / n2,
                             pooled.positive)
          : means * mean;
  // every assignment reaches a threshold of 0
  if (!(threshold > 0)) return {1.0, true, 0.0};
  const double width = mean / bins_per_mean;
  // the threshold in grid widths; a sum that passes grid point `bins` reaches it whatever follows
  const double c = threshold / width;
  const bool resolved = c <= most_bins - 2;
  const int bins = resolved ? static_cast<int>(std::floor(c)) + 2 : most_bins;
  const StateLattice lattice = LatticeOf(size);
  StepLaws now = EmptyLaws(lattice.widest, bins);
  StepLaws next = EmptyLaws(lattice.widest, bins);
  now.mass[1] = 1.0;
  now.low[0] = now.high[0] = 0;
  // each gap in grid widths over N^2, so that a term is a product with S_j
  std::vector<double> gap_widths(pooled.gaps.size());
  for (std::size_t j = 0; j < gap_widths.size(); ++j) gap_widths[j] = pooled.gaps[j] / (n2 * width);
  std::vector<int> counts(k), before(k);
  std::vector<double> chance(k);
  double beyond = 0.0;  // the mass of sums past the last grid point
  double cells = 0.0;
  // a large grid takes seconds over all states
  InterruptPoll poll(kInterruptInterval);
  for (int j = 0; j < n; ++j) {
    const double values_left = static_cast<double>(n - j);
    for (std::size_t t = lattice.first[j + 1]; t < lattice.first[j + 2]; ++t) {
      const std::size_t index = lattice.order[t];
      // the state's counts, the states one value before it and their chances to reach it
      int count = 0;
      double squares = 0.0;
      for (int i = 0; i < k; ++i) {
        counts[i] = static_cast<int>(index / lattice.stride[i] % (size[i] + 1));
        const double excess = static_cast<double>(n) * counts[i] - static_cast<double>(size[i]) * (j + 1);
        squares += excess * excess / size[i];
        if (counts[i] == 0) continue;
        before[count] = lattice.slot[index - lattice.stride[i]];
        chance[count] = (size[i] - counts[i] + 1) / values_left;
        ++count;
      }
      // the term of the gap after value j + 1 (none after the last)
      const double term = j + 1 < n ? gap_widths[j] * squares : 0.0;
      const double visited =
          GatherAndMove(now, before.data(), chance.data(), count, term, bins, next,
                        lattice.slot[index], beyond);
      cells += visited;
      poll.Add(visited + k);
    }
    std::swap(now, next);
  }
  // the law at (n_1, ..., n_k): past grid point c, or where c is beyond the grid, past its last
  // point but one, the bound of every share beyond it
  const double at = resolved ? c : most_bins - 2;
  return {SpreadShareAtOrBeyond(&now.mass[1], now.low[0], now.high[0], at, beyond), resolved,
          cells};
}

Rcpp::NumericVector KSamplePathTailShare(Rcpp::NumericVector values, Rcpp::IntegerVector sizes,
                                         double bins_per_mean, int most_bins, double means) {
  const PathTail path =
      KSamplePathTailOf(SortedPooledSamples(values, sizes), bins_per_mean, most_bins, means);
  return Rcpp::NumericVector::create(path.share, path.resolved ? 1.0 : 0.0, path.cells);
}

#include "strict_fp_end.h"
