// The two-sample test's passes over a sorted pooled sample, whatever its samples came as: the
// entry points of one test (two R vectors) and the rows' pass (the values of each row) call the
// same functions, so that a row's results equal those of its single test to the bit.
#ifndef SORVANE_SPLIT_PASSES_H
#define SORVANE_SPLIT_PASSES_H

#include "strict_fp_first.h"

#include <array>
#include <cmath>
#include <vector>

#include "interrupt.h"
#include "pooled_sample.h"
#include "split_sampler.h"

// T and its mean, variance and central third moment under both nulls, of the pooled sample
// divided by `scale`; top_share is the largest share of the variance over splits that the term
// of one gap carries on its own.
struct SplitSums {
  double statistic;
  double scale;
  double top_share;
  std::array<double, 3> permutation;
  std::array<double, 3> resampling;
};
// The moments under the resampling null are formed only where `resampling` (they cost a second
// set of kernels; the test reads the permutation moments alone) and are 0 otherwise.
SplitSums PooledSampleSums(const PooledSample& pooled, bool resampling = true);

// The fourth central moment of T over all splits, in the units of PooledSampleSums().
double PooledFourthMoment(const PooledSample& pooled);

// How many of B random splits drawn from the streams of `sampler` (random_draws.h) have a
// statistic at least the observed one, on `threads` threads (0: PassThreads(), which only the
// main thread outside a parallel region may call); `poll` is told of the work done, one unit
// per gap or drawn position of each split.
double RandomSplitCountOf(const PooledSample& pooled, SplitSampler& sampler, int B,
                          InterruptPoll& poll, int threads = 0);

// How many of all choose(N, p) splits have a statistic at least the observed one, on `threads`
// threads.
double ExactSplitCountOf(const PooledSample& pooled, int threads);

// The tail count by branch and bound (tail_count.cpp): the count exact below 2^53 (else NaN),
// its natural log, whether it finished within `budget` states and nodes (the counts mean nothing
// where it did not) and the nodes visited.
struct TailCount {
  double exact;
  double log;
  bool finished;
  double nodes;
};
TailCount TailSplitCountOf(const PooledSample& pooled, double budget);

// The share of splits with a statistic at least the observed one, summed over the lattice paths
// of the splits on a grid of `bins_per_mean` points to the mean of T over splits
// (split_paths.cpp), for designs whose (p + 1) (q + 1) states are few. Where the observed T is
// beyond `most_bins` grid points the share is not resolved: it is then the share at the grid's
// last point but one, at least that of every statistic beyond and at most that of every
// statistic it resolves. NaN where T over splits has no positive finite mean. With `means`
// given, the share is that of statistics at least `means` times the mean of T instead of the
// observed T (the law over splits at any point, for its tests).
struct PathTail {
  double share;
  bool resolved;
  double cells;  // grid points visited, two per point of a state and step
};
PathTail PathTailOf(const PooledSample& pooled, double bins_per_mean, int most_bins,
                    double means = NAN);
// The observed T's threshold of PathTailOf() in means of T over splits, which sets its grid
// points (bins_per_mean times it) and so its cost before it runs; NaN as PathTailOf() is.
double PathThresholdMeans(const PooledSample& pooled);

// The share at or beyond grid point `at` of a law on grid points low..high (`law` at point 0),
// each point's mass spread over the two grid widths about it as a triangle, added to `beyond`
// (the mass already past the grid): the final reading of the shares over paths.
double SpreadShareAtOrBeyond(const double* law, int low, int high, double at, double beyond);

// The same share for k samples: that of assignments with a statistic T_k at least the observed
// one, summed over the lattice paths of the assignments through the prod (n_i + 1) vectors of
// counts (k_sample_paths.cpp), with the grid and its arguments as for two samples. NaN where
// T_k over assignments has no positive finite mean (one sample, or every value tied).
PathTail KSamplePathTailOf(const PooledSamples& pooled, double bins_per_mean, int most_bins,
                           double means = NAN);
double KSamplePathThresholdMeans(const PooledSamples& pooled);

// KSamplePathTailOf() holds the grids of two steps of j values at once: the most states of one
// step for samples of these sizes (each at least 1), or Inf where their prod (n_i + 1) states
// are more than kMostKSamplePathStates, which it does not index.
constexpr double kMostKSamplePathStates = 4194304.0;  // 2^22
double KSamplePathStepStates(const std::vector<int>& sizes);

// Whether every split has a statistic at least the observed one (T at its smallest).
bool EverySplitAtLeastOf(const PooledSample& pooled);

// Random splits or assignments drawn until `most` are drawn or, from `least` on, `stop` of them
// have a statistic at least the observed one: how many did, of how many drawn.
struct SplitDraws {
  double count;
  double draws;
};
// On `threads` threads (0: PassThreads()).
SplitDraws SequentialSplitCountOf(const PooledSample& pooled, SplitSampler& sampler, int least,
                                  int most, double stop, InterruptPoll& poll, int threads = 0);

// The same passes for k samples, over their sorted pooled sample: T_k and its moments over
// assignments (`resampling` left 0), the fourth central moment, the exact count and the draws.
SplitSums KSampleSumsOf(const PooledSamples& pooled);
double KSampleFourthMomentOf(const PooledSamples& pooled);
double KSampleExactCountOf(const PooledSamples& pooled, int threads);
SplitDraws KSampleDrawsOf(const PooledSamples& pooled, SplitSampler& sampler, int least, int most,
                          double stop, InterruptPoll& poll, int threads = 0);

#endif
