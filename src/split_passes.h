// The two-sample test's passes over a sorted pooled sample, whatever its samples came as: the
// entry points of one test (two R vectors) and the rows' pass (the values of each row) call the
// same functions, so that a row's results equal those of its single test to the bit.
#ifndef SORVANE_SPLIT_PASSES_H
#define SORVANE_SPLIT_PASSES_H

#include "strict_fp_first.h"

#include <array>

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
SplitSums PooledSampleSums(const PooledSample& pooled);

// The fourth central moment of T over all splits, in the units of PooledSampleSums().
double PooledFourthMoment(const PooledSample& pooled);

// How many of B random splits drawn from the streams of `sampler` (random_draws.h) have a
// statistic at least the observed one, on `threads` threads (0: PassThreads(), which only the
// main thread outside a parallel region may call); `poll` is told of the work done, one unit
// per gap or drawn position of each split.
double RandomSplitCountOf(const PooledSample& pooled, SplitSampler& sampler, int B,
                          InterruptPoll& poll, int threads = 0);

#endif
