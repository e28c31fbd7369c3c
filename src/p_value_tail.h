// A p-value with its log, and the rules every method's p-value follows: never below the share
// of the observed split itself, never above the level of a switch that led to it, and shown
// never below the smallest normal double.
#ifndef SORVANE_P_VALUE_TAIL_H
#define SORVANE_P_VALUE_TAIL_H

#include "strict_fp_first.h"

#include <cfloat>
#include <cmath>

struct Tail {
  double p;
  double log;
};

inline Tail WithLog(double p) { return {p, std::log(p)}; }

// The p-value, never below the share of the observed split itself among the `count` equally
// likely ones (`log_count` its log; `count` may be Inf).
inline Tail Floored(const Tail& tail, double count, double log_count) {
  if (tail.log >= -log_count) return tail;
  return {std::isfinite(count) ? 1 / count : std::exp(-log_count), -log_count};
}

// Beyond a switch that a p-value decides (the refined law's, or random draws'), the p-value
// stays at or below the switch's level, so that it never rises across the switch as T grows:
// before it the p-value is at or above the level. Where a method beyond errs above the level
// (the law or the draws were low near it), the level is the nearer value.
inline Tail AtMostLevel(const Tail& tail, double log_level) {
  if (!(tail.log > log_level)) return tail;
  return {std::exp(log_level), log_level};
}

// The p-value shown, never below the smallest normal double (its log carries it beyond); NaN
// stays NaN.
inline double ShownP(double p) { return std::isnan(p) || p > DBL_MIN ? p : DBL_MIN; }

#endif
