// Counts of splits or assignments in the tail of the statistic, and the methods that find them
// beyond the reach of enumeration: exact counts by branch and bound (tail_count.cpp for two
// samples, k_sample_tail_count.cpp for k) and an estimate by importance sampling over the
// number of exchanges from the observed split (exchange_sampling.cpp).
#ifndef SORVANE_TAIL_COUNT_H
#define SORVANE_TAIL_COUNT_H

#include "strict_fp_first.h"
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pooled_sample.h"
#include "split_passes.h"
#include "split_sampler.h"

// Integers up to 2^53 are exact in a double.
constexpr double kExactLimit = 9007199254740992.0;

// A count as an exact integer while it is one below 2^53 (`exact` NaN beyond), and always as its
// natural log.
struct Count {
  double exact;
  double log;
};

// log k! for k = 0..n, by R's log-gamma (the one the package uses everywhere, so that no
// platform's libm enters a result).
inline std::vector<double> LogFactorials(int n) {
  std::vector<double> lf(n + 1);
  for (int k = 0; k <= n; ++k) lf[k] = R::lgammafn(k + 1.0);
  return lf;
}

// choose(n, k), exact where it is below 2^52, with its log from the table of log factorials.
inline Count Binomial(int n, int k, const std::vector<double>& lf) {
  const double log = lf[n] - lf[k] - lf[n - k];
  if (log > 36.0) return {NAN, log};  // 2^52 = e^36.04
  const int small = std::min(k, n - k);
  std::uint64_t c = 1;
  for (int i = 1; i <= small; ++i) {
    const std::uint64_t factor = static_cast<std::uint64_t>(n - small + i);
    if (c > UINT64_MAX / factor) return {NAN, log};
    // c (n - small + i) / i = choose(n - small + i, i), an exact division
    c = c * factor / static_cast<std::uint64_t>(i);
  }
  return {static_cast<double>(c), log};
}

inline Count Product(const Count& a, const Count& b) {
  const double exact = a.exact * b.exact;
  return {exact < kExactLimit ? exact : NAN, a.log + b.log};
}

// A sum of counts: exact while every part and the sum are exact integers below 2^53, and in logs
// as sum exp(log_i - top) times exp(top), with `top` the largest log so far.
class CountSum {
 public:
  void Add(const Count& c) {
    exact_ += c.exact;
    if (!(exact_ < kExactLimit)) exact_ = NAN;
    if (!(scaled_ > 0)) {
      top_ = c.log;
      scaled_ = 1.0;
    } else if (c.log > top_) {
      scaled_ = scaled_ * std::exp(top_ - c.log) + 1.0;
      top_ = c.log;
    } else {
      scaled_ += std::exp(c.log - top_);
    }
  }
  Count Total() const {
    return {exact_, scaled_ > 0 ? top_ + std::log(scaled_) : -INFINITY};
  }

 private:
  double exact_ = 0.0;
  double top_ = 0.0;
  double scaled_ = 0.0;
};


// How many of the N! / prod n_i! assignments of the pooled values to samples of their sizes have
// a statistic T_k at least the observed one (AtLeastThreshold()), by branch and bound over the
// sorted pooled order; `budget` caps the states of the tables of bounds and the nodes visited.
TailCount CountTailAssignments(const PooledSamples& pooled, double budget);

// The entry point of CountTailAssignments() for the samples as one vector of values and their
// sizes (as KSampleExactCount()): c(count, log of the count, finished, nodes).
Rcpp::NumericVector KSampleTailCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes,
                                     double budget);

// An estimate of the share of splits in the tail: its natural log, its standard error relative
// to it (Inf where no sampled split reached the tail), the splits drawn and how many of them
// reached the tail.
struct ExchangeEstimate {
  double log_p;
  double relative_se;
  double draws;
  double hits;
};

// P(T* >= t) over the splits of the pooled sample, estimated by importance sampling over the
// number of exchanges from the observed split (exchange_sampling.cpp), drawing from `sampler`:
// at least `least` splits, then on until the relative standard error is at most `target`
// (`deep_target` where the estimate is below kDeepTailP), or until the draws have cost `budget`
// cells (a cell: one block of tied values in the sum of a split, or one value exchanged).
ExchangeEstimate EstimateTailByExchanges(const PooledSample& pooled, SplitSampler& sampler,
                                         double budget, double target, double deep_target,
                                         double least);

// Below this p-value a looser relative precision suffices: the error allowed there is larger.
constexpr double kDeepTailP = 1e-4;

// The entry point of EstimateTailByExchanges() with a sampler seeded from R's generator:
// c(log p, relative standard error, splits drawn, splits in the tail).
Rcpp::NumericVector ExchangeTailEstimate(Rcpp::NumericVector x, Rcpp::NumericVector y,
                                         double budget, double target, double deep_target,
                                         double least);

#endif
