// Every limit of "auto" in one table: its value, a one-line reason and where the measurement
// that set it is written down (tools/results/auto-limits.md holds their history). The policy
// (auto_policy.cpp) and the method families read the values from here, and AutoLimits() gives
// the table to R, whose tests read the limits instead of copying them.
#ifndef SORVANE_AUTO_LIMITS_H
#define SORVANE_AUTO_LIMITS_H

#include "strict_fp_first.h"
#include <Rcpp.h>

#include <cstddef>

// The limits, in the order of the table below.
enum class Limit : int {
  // The enumerators carry no explicit values, so they count up from 0 and each one doubles as the
  // index of its row in kAutoLimits. A new limit needs its enumerator and its row at the same
  // position.
  kExactSplitCells,
  kExactCountLimit,
  // DecideTest() compares this with the design's count when the scope is not a single test: 1000
  // splits are still enumerated, 1001 are not, and an exact test asked for there ends as kTooMany.
  kRowExactCountLimit,
  kExactAssignmentCells,
  // The comparison in DecideAuto() is strict, so a top share of exactly 0.1 still goes to the
  // fitted law.
  kLumpyShare,
  kCheapDrawCells,
  // Compared with the share over paths times the count of splits: a share of 1e-6 of 2e9 splits is
  // 2000, so the count is tried, while of 1e10 splits it is 10000 and the share stands.
  kQuickCountBudget,
  kTailCountBudget,
  kAssignmentCountBudget,
  // A literal of its own, not computed from kTailCountBudget: 32 * 524288 = 16777216. Changing one
  // budget leaves the other as it was, and the factor in the reason with it.
  kTailCountDeepBudget,
  kAssignmentCountDeepBudget,
  kTailMostValues,
  kExchangeCells,
  kExchangeTarget,
  kExchangeDeepTarget,
  kExchangeLeast,
  // Inclusive: an estimate at 0.25 is taken, and one above it is only passed on as the rough
  // estimate for TakeLastTailMethods().
  kExchangeMostSe,
  // Not sufficient alone: the squared relative error times the draws that reached T must also be
  // below 1. At an error of 0.5, 3 such draws pass (0.75) and 4 do not (1.0).
  kExchangeRoughSe,
  // The switch used when neither few splits nor large samples apply. A refined p-value below it is
  // dropped, and the log of the switch becomes the outcome's level, which caps the p-value that
  // replaces it.
  kRefinedCountP,
  // Tested against the smallest sample, so 49 + 1000 values do not qualify and 50 + 50 do.
  // RefinedCountBelow() checks for few splits first, and that case wins.
  kLargeSampleLeast,
  kLargeSamplesCountP,
  kFewSplits,
  kFewSplitsCountP,
  // Splits the stopped draws in two: 100 reached in 10000 draws (0.01) turns to the tail methods,
  // capped at 0.02, while 100 in 4000 (0.025) draws on with 0.02 as the floor of its p-value.
  kFewSplitsRandomCountP,
  // Also picks the formula of the p-value: 100 reached in 2000 draws gives 100 / 2000 = 0.05,
  // whereas 40 in 9999 falls short of the stop and gives 41 / 10000 = 0.0041.
  kSequentialStop,
  // R sees this one under the name sequential_cell_budget, which does not follow the enumerator.
  kSequentialCells,
  // Has to stay above kSequentialStop: draws that stopped there go on only while their count is
  // below this one.
  kPreciseStop,
  kPathBinsPerMean,
  kPathCells,
  // Tied to two other limits: 262144 path cells over 4096 states leave 64 grid points, which is
  // two means at 32 points to the mean.
  kPathStates,
  // At 32 points to the mean, 512 points reach 16 means of T.
  kPathMostBins,
  kPathLumpyShare,
  kKSamplePathLumpyShare,
  kPathLeastSplits,
  kTestPathStates,
  kTestPathCells,
  kTestPathLeastValues,
  kTestPathExtrapolatedStates,
  kTestPathExtrapolatedBins,
  // A multiple of epsilon, not the tolerance itself: with the double epsilon of about 2.2e-16, 64
  // of them are about 1.4e-14 of the squared mean.
  kConstantSplitTolerance,
  // Well above the smallest normal double, about 2.2e-308, so probabilities down to this switch
  // keep their full precision.
  kUnderflowP,
  // AutoLimitsInOrder() takes the expected table length from this enumerator, so it has to stay
  // last; a limit added after it must take its place in that check.
  kConcurrentFourthValues,
};

// The rows are brace-initialised by position, so reordering these fields means reordering every
// row.
struct LimitEntry {
  // Serves the compile-time order check; AutoLimits() does not pass it on to R.
  Limit id;
  const char* name;  // as R's tests read it
  // A double for counts and budgets too; the powers of two in the table are held exactly.
  double value;
  const char* reason;
  // A file name, with an optional # and section; AutoLimits() puts the directory in front, so rows
  // leave it out.
  const char* measurement;  // under tools/results
};

// Being constexpr at namespace scope, the table has internal linkage, so several source files can
// include it without clashing definitions. Values and reasons are separate text: a changed value
// needs its reason checked by hand.
constexpr LimitEntry kAutoLimits[] = {
    {Limit::kExactSplitCells, "exact_split_cells", 67108864.0,  // 2^26
     "splits times pooled values that enumeration takes in about 20 ms",
     "auto-limits.md#exact-enumeration"},
    {Limit::kExactCountLimit, "exact_count_limit", 9999.0,
     "at most as many splits as auto would draw at random instead",
     "auto-limits.md#exact-enumeration"},
    {Limit::kRowExactCountLimit, "row_exact_count_limit", 1000.0,
     "a row enumerates at most as many splits as the fewest draws it would take instead",
     "auto-limits.md#exact-enumeration"},
    {Limit::kExactAssignmentCells, "exact_assignment_cells", 8388608.0,  // 2^23
     "assignments times pooled values that enumeration takes in about 30 ms (k = 3)",
     "auto-limits.md#exact-enumeration"},
    {Limit::kLumpyShare, "lumpy_share", 0.1,
     "beyond this share of the variance in one gap's term T over splits is lumpy: draw",
     "auto-limits.md#lumpy-share"},
    {Limit::kCheapDrawCells, "cheap_draw_cells", 16777216.0,  // 2^24
     "B draws within this many cells (about 30 ms) are cheap enough to replace the gamma",
     "auto-limits.md#cheap-draws"},
    {Limit::kQuickCountBudget, "quick_count_budget", 4096.0,  // 2^12
     "where the share over paths puts at most this many splits beyond T, a count of as many nodes",
     "auto-limits.md#share-over-paths-of-a-test"},
    {Limit::kTailCountBudget, "tail_count_budget", 524288.0,  // 2^19
     "states and nodes of the two-sample tail count: about 7 ms where it does not finish",
     "tail-cost.md"},
    {Limit::kAssignmentCountBudget, "assignment_count_budget", 131072.0,  // 2^17
     "nodes of the k-sample tail count: about 5 ms at 30 to 40 ns a node",
     "tail-cost.md"},
    {Limit::kTailCountDeepBudget, "tail_count_deep_budget", 16777216.0,  // 2^24
     "32 times the budget (about 0.2 s) where nothing else settles a small p-value",
     "auto-limits.md#deep-count"},
    {Limit::kAssignmentCountDeepBudget, "assignment_count_deep_budget", 4194304.0,  // 2^22
     "32 times the k-sample budget where nothing else settles a small p-value",
     "auto-limits.md#deep-count"},
    {Limit::kTailMostValues, "tail_most_values", 8192.0,  // 2^13
     "beyond this many values the deep count and the estimate spend 0.2 to 1 s and settle none",
     "auto-limits.md#deep-tail-methods-of-large-samples"},
    {Limit::kExchangeCells, "exchange_cells", 67108864.0,  // 2^26
     "cells of the estimate over exchanges: at most about 0.7 s",
     "tail-estimators.md"},
    {Limit::kExchangeTarget, "exchange_target", 0.03,
     "relative standard error the estimate over exchanges stops at",
     "tail-estimators.md"},
    {Limit::kExchangeDeepTarget, "exchange_deep_target", 0.07,
     "its target below 1e-4, where an error of up to 25 % is allowed",
     "tail-estimators.md"},
    {Limit::kExchangeLeast, "exchange_least", 10000.0,
     "the least splits the estimate over exchanges draws",
     "tail-estimators.md"},
    {Limit::kExchangeMostSe, "exchange_most_se", 0.25,
     "an estimate with a larger relative standard error is not taken at once",
     "auto-limits.md#exchange-estimate"},
    {Limit::kExchangeRoughSe, "exchange_rough_se", 1.0,
     "a rough estimate up to this is kept where nothing more precise is left",
     "auto-limits.md#exchange-estimate"},
    {Limit::kRefinedCountP, "refined_count_p", 2e-4,
     "below this chi-squared + gamma p-value the tail count comes first",
     "tail-accuracy.md"},
    {Limit::kLargeSampleLeast, "large_sample_least", 50.0,
     "samples of at least this many values each keep the refined law further down",
     "fitted-law-error.md"},
    {Limit::kLargeSamplesCountP, "large_samples_count_p", 1e-5,
     "with large samples, the refined law's switch to the tail methods: within the table above",
     "fitted-law-error.md"},
    {Limit::kFewSplits, "few_splits", 268435456.0,  // 2^28
     "up to this many splits the count finishes in [1e-4, 1e-2] as well",
     "tail-accuracy.md"},
    {Limit::kFewSplitsCountP, "few_splits_count_p", 1e-2,
     "with few splits, below this refined p-value the count comes first",
     "tail-accuracy.md"},
    {Limit::kFewSplitsRandomCountP, "few_splits_random_count_p", 2e-2,
     "with few splits, below this p-value of draws the count replaces them",
     "auto-limits.md#few-splits"},
    {Limit::kSequentialStop, "sequential_stop", 100.0,
     "draws stop at this many reaching T: a relative standard error of about 10 %",
     "auto-limits.md#sequential-draws"},
    {Limit::kSequentialCells, "sequential_cell_budget", 67108864.0,  // 2^26
     "draws times pooled values (times samples) of auto's draws: 0.15 to 0.26 s",
     "auto-limits.md#sequential-draws"},
    {Limit::kPreciseStop, "precise_stop", 1000.0,
     "draws go on to this many reaching T: a relative standard error of 3.2 % or below",
     "tail-accuracy.md"},
    {Limit::kPathBinsPerMean, "path_bins_per_mean", 32.0,
     "grid points to the mean of T of the share over paths",
     "rows-accuracy.md"},
    {Limit::kPathCells, "path_cells", 262144.0,  // 2^18
     "grid points times states of the share over paths: at most 0.3 ms",
     "rows-accuracy.md"},
    {Limit::kPathStates, "path_states", 4096.0,
     "more states would leave the grid fewer than two means",
     "rows-accuracy.md"},
    {Limit::kPathMostBins, "path_most_bins", 512.0,
     "the most grid points of the share over paths",
     "rows-accuracy.md"},
    {Limit::kPathLumpyShare, "path_lumpy_share", 0.3,
     "beyond this share of one gap's term T is lumpy at the grid's scale: draw",
     "auto-limits.md#share-over-paths"},
    {Limit::kKSamplePathLumpyShare, "k_sample_path_lumpy_share", 0.1,
     "k samples up to 0.3 (3 x 10 Cauchy) were conservative: 9.40 % at the 10 % level",
     "auto-limits.md#share-over-paths-of-a-test"},
    {Limit::kPathLeastSplits, "path_least_splits", 65536.0,  // 2^16
     "with fewer splits T over splits is too grainy for a smooth law",
     "auto-limits.md#share-over-paths"},
    {Limit::kTestPathStates, "test_path_states", 131072.0,  // 2^17
     "a single test sums the share over paths up to 300 + 300 values, as measured",
     "auto-limits.md#share-over-paths-of-a-test"},
    {Limit::kTestPathCells, "test_path_cells", 67108864.0,  // 2^26
     "grid points times states of a single test's share: about 30 ms",
     "auto-limits.md#share-over-paths-of-a-test"},
    {Limit::kTestPathLeastValues, "test_path_least_values", 30.0,
     "with fewer values the grid smooths atoms of T's law (k samples: up to 300 % off)",
     "k-sample-path-accuracy.md"},
    {Limit::kTestPathExtrapolatedStates, "test_path_extrapolated_states", 32768.0,  // 2^15
     "beyond this many states the 32-point share lies 2 to 5.5 % high: it is extrapolated",
     "path-share-large.md"},
    {Limit::kTestPathExtrapolatedBins, "test_path_extrapolated_bins", 24.0,
     "points to the mean of the finer grid extrapolated with one of half as many",
     "path-share-large.md"},
    {Limit::kConstantSplitTolerance, "constant_split_tolerance", 64.0,
     "a variance this many epsilons times the squared mean or less is rounding",
     "auto-limits.md#constant-splits"},
    {Limit::kUnderflowP, "underflow_p", 1e-300,
     "a tail probability below this is formed in logs",
     "auto-limits.md#constant-splits"},
    {Limit::kConcurrentFourthValues, "concurrent_fourth_values", 65536.0,  // 2^16
     "from this many pooled values the fourth moment is formed beside the moments",
     "auto-limits.md#fourth-moment-beside"},
};

// Follows the rows by itself, since the array's size is deduced from its initialiser.
constexpr std::size_t kAutoLimitCount = sizeof(kAutoLimits) / sizeof(kAutoLimits[0]);

// Runs at compile time. The loop finds swapped, doubled or skipped rows, and the return compares
// the lengths.
constexpr bool AutoLimitsInOrder() {
  for (std::size_t i = 0; i < kAutoLimitCount; ++i) {
    // With the first two rows swapped, row 0 would hold id 1 and the check fails at once.
    if (static_cast<std::size_t>(kAutoLimits[i].id) != i) return false;
  }
  // Catches rows missing at the end, which the loop cannot notice because it stops at the table's
  // own length. The last enumerator is 41, so 42 rows are expected.
  return kAutoLimitCount == static_cast<std::size_t>(Limit::kConcurrentFourthValues) + 1;
}
// AutoLimit() indexes by the enumerator without looking at the row's id, so a misplaced row would
// silently hand one limit's value to another. This stops the build instead.
static_assert(AutoLimitsInOrder(), "the table lists every limit in the order of Limit");

// The value of a limit.
constexpr double AutoLimit(Limit id) { return kAutoLimits[static_cast<int>(id)].value; }

// The table as R reads it: a data frame of name, value, reason and measurement.
Rcpp::DataFrame AutoLimits();

#endif
