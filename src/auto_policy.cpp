// The policy of "auto": which method family (method_families.h) gives the p-value of a design,
// as an ordered list of rules, every limit read from auto_limits.h. In order:
//  1. Enumerable (a single test, exact cells within the table): exact enumeration.
//  2. Lumpy (one gap's term carries more than lumpy_share of the variance): random draws; with
//     few distinct values the tail count first, else the share over paths where it fits (5).
//  3. Otherwise the fitted law: the chi-squared + gamma law where it fits and its p-value is at
//     least the count's switch (refined_count_p; few_splits_count_p with few splits,
//     large_samples_count_p where every sample has at least large_sample_least values).
//  4. Below the switch, or where no chi-squared term fits: the share over paths where it fits
//     (5); else random draws where B of them are cheap and the law would be the gamma; else
//     the tail count (and its deep budget with few distinct values, up to tail_most_values
//     values); else the estimate over exchanges where it fits, with the law as its fallback;
//     else the law.
//  5. The share over paths where it fits: a single test's grid reaches T within
//     test_path_cells; a row's within path_cells, else the single test's where that fits,
//     else the tail methods come first. Where the share puts few splits beyond T, the quick
//     count.
//  6. Draws stop at sequential_stop reaching T; fewer mean a small p: the tail methods (the
//     count, the share over paths where only a far tail lets it fit, the estimate), then draws
//     to the budget, then the deep count or a rough estimate not below the law; with few
//     splits and a p of the draws below few_splits_random_count_p the tail methods replace the
//     draws; draws that stopped go on to precise_stop.
// Every p-value beyond a switch stays at most the switch's level; a p-value of T at its
// smallest is 1.
#include "strict_fp.h"

#include "auto_policy.h"

#include <Rcpp.h>

#include <algorithm>
#include <cmath>

#include "auto_limits.h"
#include "interrupt.h"
#include "method_families.h"
#include "p_value_tail.h"
#include "threads.h"

namespace {

// The refined p-value below which "auto" turns from the refined law to the tail methods: higher
// where the splits are few and the count is quick, lower where every sample is large and the
// refined law's measured error is within the table further down.
double RefinedCountBelow(const TestDesign& d) {
  if (d.OffersExchanges() && d.Count() <= AutoLimit(Limit::kFewSplits)) {
    return AutoLimit(Limit::kFewSplitsCountP);
  }
  return d.SmallestSample() >= AutoLimit(Limit::kLargeSampleLeast)
             ? AutoLimit(Limit::kLargeSamplesCountP)
             : AutoLimit(Limit::kRefinedCountP);
}

// The fitted law of the outcome's moments and its p-value.
TakenMethod FittedLaw(const TestDesign& d, const TestOutcome& o, Tail* out) {
  return FittedLawRun(d, o.sums.statistic, o.sums.permutation, o.fourth, out);
}

// Rule 5 where the share over paths fits: the share, or where it says that few splits reach T
// (atoms of T's law, which the grid smooths), the quick count where it finishes; either at most
// at the outcome's level. A single test's grid reaches T. A row takes it too where it fits: the
// same share where the row's own smaller grid would reach T, and where that would fall short,
// a share that reaches T (a few rows far in the tail: cheaper than the tail methods, which
// would hold up the threads' last round); elsewhere the row's grid, whose share, where it falls
// short of T, bounds every p-value after it, and the tail methods come first. kNone where no
// share is taken.
TakenMethod PathsOrQuickCount(const TestDesign& d, TestScope scope, TestOutcome& o, Tail* out,
                              bool far_tail = false) {
  if (!PathsFit(d, o.sums.top_share, scope, far_tail)) return TakenMethod::kNone;
  const bool test_grid =
      scope == TestScope::kSingle || PathsFit(d, o.sums.top_share, TestScope::kSingle);
  const PathTail path = PathRun(d, test_grid ? TestScope::kSingle : scope);
  if (std::isnan(path.share)) return TakenMethod::kNone;
  if (!path.resolved) {
    o.log_level = std::min(o.log_level, std::log(path.share));
    o.tail_first = true;
    return TakenMethod::kNone;
  }
  Tail tail = WithLog(std::min(path.share, 1.0));
  TakenMethod taken = TakenMethod::kPaths;
  // the count's nodes grow with the splits it counts
  if (path.share * d.Count() <= AutoLimit(Limit::kQuickCountBudget) &&
      TailCountRun(d, CountBudget::kQuick, &tail)) {
    taken = TakenMethod::kTail;
  }
  *out = AtMostLevel(tail, o.log_level);
  return taken;
}

// Rules 3 and 4: where "auto" would take the gamma method (o.log_level, the log of the level
// below which the refined law is not kept, then bounds the p-value).
TakenMethod FittedLawOrCount(const TestDesign& d, TestOutcome& o, int B, TestScope scope,
                             Tail* out) {
  Tail law;
  const TakenMethod fitted = FittedLaw(d, o, &law);
  if (fitted == TakenMethod::kChisqGamma) {
    const double level = RefinedCountBelow(d);
    if (law.p >= level) {
      *out = law;
      return fitted;
    }
    o.log_level = std::log(level);
  }
  const TakenMethod shared = PathsOrQuickCount(d, scope, o, out);
  if (shared != TakenMethod::kNone) return shared;
  if (fitted == TakenMethod::kGamma && CheapDraws(d, B)) return TakenMethod::kRandom;
  if (TailCountRun(d, CountBudget::kFirst, out) ||
      (d.FewDistinct() && TailCountRun(d, CountBudget::kDeep, out))) {
    *out = AtMostLevel(*out, o.log_level);
    return TakenMethod::kTail;
  }
  o.fallback = fitted;
  *out = law;
  return ExchangeFits(d) ? TakenMethod::kExchange : fitted;
}

// The estimate taken into the outcome, at most at its level.
void TakeEstimate(const TestDesign& d, const ExchangeEstimate& e, TestOutcome& o) {
  const Tail tail =
      AtMostLevel(Floored({std::exp(e.log_p), e.log_p}, d.Count(), d.LogCount()), o.log_level);
  o.method = TakenMethod::kExchange;
  o.p = tail.p;
  o.log_p = tail.log;
  o.se = tail.p * e.relative_se;
  o.draws = e.draws;
  o.reached = e.hits;
}

// The tail count taken into the outcome, at most at its level, where it finishes within its
// budget.
bool TakeTailCount(const TestDesign& d, CountBudget budget, TestOutcome& o) {
  Tail tail;
  if (!TailCountRun(d, budget, &tail)) return false;
  tail = AtMostLevel(tail, o.log_level);
  o.method = TakenMethod::kTail;
  o.p = tail.p;
  o.log_p = tail.log;
  return true;
}

// The share over paths of a design whose draws put p far out, where it did not fit before them
// (k samples with a heavier gap than their share takes at once: three samples of 10 with one
// shifted by 2.5 sd drew 745,654 assignments to their budget for a bound of 4.5 times the
// exact 3.0e-7, which the share gives within 0.2 %).
bool TakeFarTailPaths(const TestDesign& d, TestOutcome& o) {
  if (PathsFit(d, o.sums.top_share, o.scope)) return false;
  Tail tail;
  const TakenMethod taken = PathsOrQuickCount(d, o.scope, o, &tail, true);
  if (taken == TakenMethod::kNone) return false;
  o.method = taken;
  o.p = tail.p;
  o.log_p = tail.log;
  return true;
}

// The tail count where it was not tried before (and with few distinct values, where it
// finishes quickest, with its deep budget), then the estimate over exchanges where its relative
// standard error is at most exchange_most_se. False where none is taken, with a less precise
// estimate in `rough` where one was made.
bool TakeTailMethods(const TestDesign& d, const SplitSampler& sampler, TestOutcome& o,
                     ExchangeEstimate* rough) {
  *rough = kNoEstimate;
  if (!o.counted && TakeTailCount(d, CountBudget::kFirst, o)) return true;
  if (d.FewDistinct() && TakeTailCount(d, CountBudget::kDeep, o)) return true;
  if (TakeFarTailPaths(d, o)) return true;
  if (!ExchangeFits(d)) return false;
  const ExchangeEstimate e = ExchangeRun(d, sampler);
  if (e.relative_se <= AutoLimit(Limit::kExchangeMostSe)) {
    TakeEstimate(d, e, o);
    return true;
  }
  *rough = e;
  return false;
}

// Where the tail methods and random draws leave p unsettled: the count with its deep budget
// where it was not tried with it, else the rough estimate where it is at most exchange_rough_se,
// more precise than `reached` draws reaching T and not below the fitted law's p-value (a rough
// estimate's error is mostly a weight it has not drawn, which leaves it low: 80 + 2000 normal
// values gave 1e-17 where the share over paths and the law are near 2e-6); false where none.
bool TakeLastTailMethods(const TestDesign& d, const ExchangeEstimate& rough, double reached,
                         TestOutcome& o) {
  if (!d.FewDistinct() && TakeTailCount(d, CountBudget::kDeep, o)) return true;
  if (!(rough.relative_se <= AutoLimit(Limit::kExchangeRoughSe)) ||
      !(rough.relative_se * rough.relative_se * reached < 1)) {
    return false;
  }
  Tail law;
  FittedLaw(d, o, &law);
  if (!(rough.log_p >= law.log)) return false;
  TakeEstimate(d, rough, o);
  return true;
}

// The moments of the design and, where it pays, its fourth moment beside them on a second
// thread; R is polled once both are done.
void SumsAndFourth(const TestDesign& d, TestOutcome& o) {
  ForEachIndex(2, 2, [&d, &o](std::int64_t index, int) {
    if (index == 0) {
      o.sums = d.Sums();
    } else {
      o.fourth = d.Fourth();
    }
  });
  PollInterrupt();
}

TestOutcome NewOutcome(AskedMethod asked, int B, TestScope scope) {
  TestOutcome o{};
  o.scope = scope;
  o.method = TakenMethod::kNone;
  o.p = NAN;
  o.log_p = NAN;
  o.draws = NAN;
  o.reached = NAN;
  o.B = B;
  o.most = 0;
  o.se = NAN;
  o.fallback = TakenMethod::kNone;
  o.counted = false;
  o.fourth = NAN;
  o.log_level = 0.0;
  o.sequential = asked == AskedMethod::kAuto;
  o.stop = AutoLimit(Limit::kPreciseStop);
  o.tail_first = false;
  return o;
}

// Rules 1, 2, 3-4 and 5 of "auto": the method, and its tail where it is settled here.
bool DecideAuto(const TestDesign& d, bool enumerable, int B, TestScope scope, TestOutcome& o,
                Tail* tail) {
  bool have_tail = false;
  if (enumerable) {
    o.method = TakenMethod::kExact;
  } else if (o.sums.top_share > AutoLimit(Limit::kLumpyShare)) {
    // random draws, the tail methods after them where p is small; but with few distinct
    // values the count over blocks of ties is quick and exact, and it comes first, and where
    // one gap's term is not too heavy for its grid the share over paths replaces the draws
    o.method = TakenMethod::kRandom;
    if (d.FewDistinct()) {
      have_tail = TailCountRun(d, CountBudget::kFirst, tail);
      if (have_tail) o.method = TakenMethod::kTail;
      o.counted = !have_tail;
    } else {
      const TakenMethod shared = PathsOrQuickCount(d, scope, o, tail);
      have_tail = shared != TakenMethod::kNone;
      if (have_tail) o.method = shared;
    }
  } else {
    o.method = FittedLawOrCount(d, o, B, scope, tail);
    have_tail = o.method != TakenMethod::kRandom;
  }
  return have_tail;
}

TakenMethod AskedAs(AskedMethod asked) {
  switch (asked) {
    case AskedMethod::kGamma:
      return TakenMethod::kGamma;
    case AskedMethod::kExact:
      return TakenMethod::kExact;
    default:
      return TakenMethod::kRandom;
  }
}

// The fitted laws' and the estimates' p-value of T at its smallest is 1 (every split reaches it).
bool SmoothMethod(TakenMethod method) {
  return method == TakenMethod::kGamma || method == TakenMethod::kChisqGamma ||
         method == TakenMethod::kExchange || method == TakenMethod::kPaths;
}

}  // namespace

TestOutcome DecideTest(const TestDesign& d, AskedMethod asked, int B, TestScope scope) {
  TestOutcome o = NewOutcome(asked, B, scope);
  const bool enumerable = scope == TestScope::kSingle
                              ? ExactFits(d)
                              : d.Count() <= AutoLimit(Limit::kRowExactCountLimit);
  if (asked == AskedMethod::kExact && !enumerable) {
    o.method = TakenMethod::kTooMany;
    return o;
  }
  if (asked == AskedMethod::kAuto && !enumerable && d.SumsBesideFourth()) {
    SumsAndFourth(d, o);
  } else {
    o.sums = d.Sums();
  }
  const double t = o.sums.statistic;
  const std::array<double, 3>& m = o.sums.permutation;
  Tail tail{NAN, NAN};
  bool have_tail = false;
  if (asked == AskedMethod::kAuto) {
    have_tail = DecideAuto(d, enumerable, B, scope, o, &tail);
  } else {
    o.method = AskedAs(asked);
  }
  if (!have_tail) {
    if (o.method == TakenMethod::kGamma) {
      tail = GammaTail(d, t, m);
    } else if (o.method == TakenMethod::kExact) {
      tail = ExactRun(d);
    } else if (o.method == TakenMethod::kRandom) {
      o.most = o.sequential ? SequentialMost(d, B) : B;
      return o;
    }
  }
  if (SmoothMethod(o.method) && d.AtSmallest(t, m[0])) {
    if (o.method == TakenMethod::kExchange) o.method = o.fallback;
    tail = {1.0, 0.0};
  }
  o.p = tail.p;
  o.log_p = tail.log;
  return o;
}

namespace {

// Rule 6 where the first draws stopped short of sequential_stop: the tail methods, then draws
// to the budget where they are cheap, else the fitted law; true where the outcome is settled.
bool AfterFewReached(const TestDesign& d, SplitSampler& sampler, bool cheap, TestOutcome& o,
                     SplitDraws& drawn, InterruptPoll& poll) {
  ExchangeEstimate rough;
  if (TakeTailMethods(d, sampler, o, &rough)) return true;
  if (!cheap) {
    if (TakeLastTailMethods(d, rough, 0.0, o)) return true;
    Tail tail;
    o.method = FittedLaw(d, o, &tail);
    tail = AtMostLevel(tail, o.log_level);
    if (d.AtSmallest(o.sums.statistic, o.sums.permutation[0])) tail = {1.0, 0.0};
    o.p = tail.p;
    o.log_p = tail.log;
    return true;
  }
  // the draws are blocks of the sampler's streams, which they leave as they were: drawn again
  // to the budget (or the later stop), the first are those already drawn, as one sequential walk
  if (o.most > drawn.draws) drawn = DrawsRun(d, sampler, 0, o.most, o.stop, poll);
  // where few reach T, p is far in the tail (about 1e-4 or below)
  return drawn.count < AutoLimit(Limit::kSequentialStop) &&
         TakeLastTailMethods(d, rough, drawn.count, o);
}

// The estimate over exchanges of an outcome that takes it: where it is imprecise, the count with
// its deep budget, else the estimate if it is not too rough, else the fitted law's p-value stays.
void DrawExchanges(const TestDesign& d, SplitSampler& sampler, TestOutcome& o) {
  const ExchangeEstimate e = ExchangeRun(d, sampler);
  if (e.relative_se <= AutoLimit(Limit::kExchangeMostSe)) {
    TakeEstimate(d, e, o);
  } else if (!TakeLastTailMethods(d, e, 0.0, o)) {
    o.method = o.fallback;
  }
}

}  // namespace

void DrawRandomTest(const TestDesign& d, SplitSampler& sampler, TestOutcome& o) {
  if (o.method == TakenMethod::kExchange) return DrawExchanges(d, sampler, o);
  if (o.method != TakenMethod::kRandom) return;
  const double sequential_stop = AutoLimit(Limit::kSequentialStop);
  InterruptPoll poll(kInterruptInterval);
  SplitDraws drawn{0.0, 0.0};
  if (!o.sequential) {
    // a B given means exactly B draws
    drawn = DrawsRun(d, sampler, o.B, o.B, 0.0, poll);
  } else {
    // "auto": up to B draws where they are cheap (always for k samples), stopped at the
    // sequential_stop-th that reaches T; where fewer reach it, p is small
    const bool cheap = !d.OffersExchanges() || CheapDraws(d, o.B);
    if (cheap && !o.tail_first) {
      drawn = DrawsRun(d, sampler, 0, std::min(o.B, o.most), sequential_stop, poll);
    }
    if (drawn.count < sequential_stop && AfterFewReached(d, sampler, cheap, o, drawn, poll)) {
      return;
    }
  }
  const bool stopped = o.sequential && drawn.count >= sequential_stop;
  double p = stopped ? drawn.count / drawn.draws : (1 + drawn.count) / (drawn.draws + 1);
  // the least p-value of the draws beyond the count's switch below
  double least = 0.0;
  const double few_p = AutoLimit(Limit::kFewSplitsRandomCountP);
  if (stopped && d.OffersExchanges() && d.Count() <= AutoLimit(Limit::kFewSplits) &&
      !o.counted) {
    if (p < few_p) {
      // the count, then the estimate over exchanges where it does not finish (15 + 15 near
      // 1e-2), each at most the level, which the draws that stop above it exceed
      const double level = o.log_level;
      o.log_level = std::min(level, std::log(few_p));
      ExchangeEstimate rough;
      if (TakeTailMethods(d, sampler, o, &rough)) return;
      o.log_level = level;
    } else {
      least = few_p;
    }
  }
  if (stopped && drawn.count < o.stop && o.most > drawn.draws) {
    // on to the later stop, as one walk: its first draws are those drawn (so it stops at or
    // after them whatever T), and p stays at or above the switch's level
    drawn = DrawsRun(d, sampler, 0, o.most, o.stop, poll);
    p = std::max(drawn.count / drawn.draws, least);
  }
  o.draws = drawn.draws;
  o.reached = drawn.count;
  const Tail tail = AtMostLevel(Floored(WithLog(p), d.Count(), d.LogCount()), o.log_level);
  o.p = tail.p;
  o.log_p = tail.log;
}

TestOutcome RunTest(const TestDesign& design, AskedMethod asked, int B, TestScope scope,
                    const std::function<SplitSampler()>& sampler) {
  TestOutcome o = DecideTest(design, asked, B, scope);
  if (DrawsPending(o)) {
    SplitSampler s = sampler();
    DrawRandomTest(design, s, o);
  }
  return o;
}

#include "strict_fp_end.h"
