// The method that "auto" takes, its limits and the p-value laws' rules, for two samples, k
// samples and every row alike. The rules and their order are those of Sorvane 0.5.0's R layer,
// so that every exact, gamma, chisq-gamma and tail p-value is the same to the bit.
#include "strict_fp.h"

#include "method_choice.h"

#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <thread>

#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "tail_count.h"
#include "threads.h"

namespace {

// The exact method enumerates choose(N, p) splits of N pooled values: at most 2^26 splits times
// N (N = 24 for balanced samples), which takes about 20 ms, or at most as many splits as "auto"
// would draw at random instead (5001 for one value against 5000).
constexpr double kExactSplitCells = 67108864.0;  // 2^26

constexpr double kExactCountLimit = 9999.0;

// A row of the rows' passes enumerates its splits (or assignments) where they are at most this
// many: no more than the fewest random draws of "auto" (which stop at the 1000th reaching T), so
// that rows of few splits (1 + 10 values: 11) get the exact p-value of the single test at no
// more than the cost of the draws they would take instead; larger rows never enumerate, so
// that many small rows stay fast.
constexpr double kRowExactCountLimit = 1000.0;

// k samples: each assignment costs about 60 ns with k = 3 (the next arrangement and the terms
// from the first changed position on), so at most 2^23 assignments times N, about 30 ms, or as
// many assignments as "auto" would draw at random.
constexpr double kExactAssignmentCells = 8388608.0;  // 2^23

// Three moments describe the distribution of T over splits unless the term of one gap carries
// much of its variance on its own: an outlier, a tail of a heavy-tailed sample, or data with few
// distinct values, where T over splits is lumpy. Beyond this share "auto" draws random splits.
constexpr double kLumpyShare = 0.1;

// Where no chi-squared term fits the four moments, T over splits is more skewed than the
// chi-squared model allows (a small sample beside a large one, on skewed data), and there the
// three-moment gamma is conservative at the usual levels: 0.3 to 0.8 points too few rejections
// at 5 %, and far too small deep in the tail. "auto" then draws random splits instead, where B
// of them are cheap (at most this many cells: 1677 two-sample values at the default B = 9999,
// about 30 ms), and turns to the tail methods below where fewer than kSequentialStop of them
// reach T. The choice depends on the pooled values alone, not on T.
constexpr double kCheapDrawCells = 16777216.0;  // 2^24

// The budget of the exact tail count in "auto": states of its table of bounds and nodes of its
// search, about 13 ns each (1e8 nodes took 1.3 s), so that a search that does not finish costs
// at most about 7 ms before "auto" takes another way.
constexpr double kTailCountBudget = 524288.0;  // 2^19

// The k-sample count costs 30 to 40 ns a node and finishes mainly far in the tail (10 + 10 + 10
// shifted by 4 standard deviations), so it gets about 5 ms.
constexpr double kAssignmentCountBudget = 131072.0;  // 2^17

// Where neither the count nor the estimate over exchanges settles a small p-value, and random
// draws to their budget reach T too seldom to do so (they then only bound p), the count gets 32
// times its budget (about 0.2 s); with few distinct values, where it finishes quickest, before
// the estimate. 50 + 150 Poisson counts took 0.7e6 to 9.5e6 nodes (0.01 to 0.1 s) from 1e-6 down
// to 1e-16, where the estimate was off by up to 27 % and the draws by factors of 1e8.
constexpr double kTailCountDeepBudget = 16777216.0;       // 2^24
constexpr double kAssignmentCountDeepBudget = 4194304.0;  // 2^22

// Where the tail count does not finish and p is small, two samples are estimated by importance
// sampling over the number of exchanges from the observed split (exchange_sampling.cpp): from at
// least 10^4 splits to a relative standard error of 3 %, or 7 % below 1e-4, where an error of
// up to 25 % is allowed (three standard errors of 7 %; at 30 + 30 it takes a far-tail estimate
// from 40 to 50 thousand splits down to the least), within 2^26 cells (at most about 0.7 s).
// Against exact counts on 263 data sets it was within 9.4 % in [1e-4, 1e-2], 11.5 % in
// [1e-8, 1e-4) at 3 % (13.5 % at the 7 % that "auto" asks there) and a factor 1.13 below 1e-8,
// where the fitted laws were off by up to 41 %, 516 % and factors of 10^10
// (tools/results/tail-estimators.md). Where its standard error stays above a quarter of the
// estimate, the count with its larger budgets follows, then random draws where they are cheap,
// or the fitted law.
constexpr double kExchangeCells = 67108864.0;  // 2^26
constexpr double kExchangeTarget = 0.03;
constexpr double kExchangeDeepTarget = 0.07;
constexpr double kExchangeLeast = 10000.0;
constexpr double kExchangeMostSe = 0.25;

// An estimate whose standard error is above kExchangeMostSe but at most this is still kept
// where nothing more precise is left: over the fitted law, and over random draws to their
// budget where those reach T fewer times than the inverse square of its relative standard
// error. Far in the tail none reach it, and their p-value is only a bound, 1 / (draws + 1):
// before the estimate drew whole splits, 1e4 times a long run's 6e-10 at 40 + 400 lognormal,
// where the estimate was within 37 % of it at a standard error of 20 to 40 %. Since the
// estimate's standard error counts its largest weight and the spread between its rounds, the
// pooled error at 20 + 2000 exponential values 3 apart is 50 to 60 % where it was 30 %, and the
// fitted law there is 10^8 times too small.
constexpr double kExchangeRoughSe = 1.0;

// Below this refined p-value "auto" counts the tail exactly where the count finishes: the refined
// law falls at the rate of its chi-squared term, while T over splits is bounded, so deep in the
// tail the refined p-value is too large by factors that grow without bound (against exact counts
// of 12 + 16 to 30 + 30 normal and 30 + 30 lognormal samples, a median 117 % too large in
// [1e-8, 1e-4) and a median factor 196 below 1e-8: tools/tail-accuracy.R), and there the count
// finishes quickest. Above it the count would seldom finish within its budget. At 1.2e-4 the
// refined law was 11 % off (30 + 31 normal); from 1.5e-4 on at most 8 %.
constexpr double kRefinedCountP = 2e-4;

// Where the splits are few, the count finishes in [1e-4, 1e-2] as well (at 14 + 14 within
// 2.6e5 nodes in [1e-3, 1e-2], half its budget), while the refined law is off by up to 19 % there
// (14 + 14 normal, tools/tail-accuracy.R); so below this refined p-value the count comes first.
constexpr double kFewSplits = 268435456.0;  // 2^28
constexpr double kFewSplitsCountP = 1e-2;

// Random draws stop at the 100th split that reaches T, a relative standard error of 10 %: where
// that puts p below this and the splits are few, the count (about a millisecond there) or else
// the estimate over exchanges replaces theirs, which was off by up to 31 % near 1e-2 at 13 + 13
// to 15 + 15 normal.
constexpr double kFewSplitsRandomCountP = 2e-2;

// Random draws in "auto" are sequential from the first (Besag and Clifford): they stop at the
// draw that makes this many with a statistic at least T, which puts the relative standard error
// of the p-value at about 1 / sqrt(100) = 10 % or below and stops after a few hundred draws where
// p is large, or at the design's budget of this many cells (draws times pooled values, times
// samples for k samples: 0.15 to 0.26 s at 2 to 4 ns a cell; 1.1e6 splits of 60 values took
// 0.18 s), never below the default B.
constexpr double kSequentialStop = 100.0;
constexpr double kSequentialCells = 67108864.0;  // 2^26

// Draws go on, as the same sequential walk within the same budget, to the 1000th split that
// reaches T, a relative standard error of 3.2 % or below: at 100, 22 p-values above 1e-2 were
// off by up to 25 % (tools/tail-accuracy.R), at 800 by up to 6.4 % (median 3.1 %). The first
// stop still decides where p is small enough for the tail methods.
constexpr double kPreciseStop = 1000.0;

// A row that would draw random splits sums the share over the splits' lattice paths instead
// where their (p + 1) (q + 1) states are few (split_paths.cpp): on a grid of 32 points to the
// mean of T it was within 1.1 % of exact counts from 1e-3 on at 12 + 10 normal values, at 13 us
// a row (draws to the 1000th split reaching T would take about 0.3 ms), and within 1.4 % of long
// runs above 1e-2 at 15 + 60 exponential values, at 30 to 100 us. Where one gap's term carries
// more than kPathLumpyShare of the variance over splits, T over splits is lumpy at the grid's
// scale (12 + 10 Cauchy values: off by up to 7 % above 1e-2 at shares from 0.3 to 0.5, 54 %
// beyond; at most 3.5 % below 0.3, and at most 1.6 % on t, normal, exponential and lognormal
// values), and the row draws as the single test does; so it does with fewer than
// kPathLeastSplits splits, where T over splits is too grainy for a smooth law, and with few
// distinct values. Grid points times states stay within kPathCells (at most 0.3 ms); designs of
// more than kPathStates states, which would leave the grid fewer than two means, draw. Below
// kPathLevel the tail methods come first, as after draws that stop short of their 100th, and
// every p-value there is at most the level; so is a p-value beyond the grid (at most the share
// at its end, which bounds it). Each choice depends on the pooled values alone, not on T.
constexpr double kPathBinsPerMean = 32.0;
constexpr double kPathCells = 262144.0;  // 2^18
constexpr double kPathStates = 4096.0;
constexpr int kPathMostBins = 512;
constexpr double kPathLevel = 1e-2;
constexpr double kPathLumpyShare = 0.3;
constexpr double kPathLeastSplits = 65536.0;  // 2^16

// A variance over splits at most this many machine epsilons times the squared mean is rounding:
// every split then has the same statistic. A true variance of one gap's term is never that small
// (it is 0 or at least of the order of 1 / N^2 times the squared mean).
constexpr double kConstantSplitTolerance = 64.0;

// Where a tail probability is below this, it is formed in logs.
constexpr double kUnderflowP = 1e-300;

struct Tail {
  double p;
  double log;
};

Tail WithLog(double p) { return {p, std::log(p)}; }

// The p-value, never below the share of the observed split itself among the `count` equally
// likely ones (`log_count` its log; `count` may be Inf).
Tail Floored(const Tail& tail, double count, double log_count) {
  if (tail.log >= -log_count) return tail;
  return {std::isfinite(count) ? 1 / count : std::exp(-log_count), -log_count};
}

// Beyond a switch that a p-value decides (the refined law's, or random draws'), the p-value
// stays at or below the switch's level, so that it never rises across the switch as T grows:
// before it the p-value is at or above the level. Where a method beyond errs above the level
// (the law or the draws were low near it), the level is the nearer value.
Tail AtMostLevel(const Tail& tail, double log_level) {
  if (!(tail.log > log_level)) return tail;
  return {std::exp(log_level), log_level};
}

bool ConstantSplits(double mean, double variance) {
  return variance <= kConstantSplitTolerance * DBL_EPSILON * mean * mean;
}

// R's max(a, 0): NaN stays NaN.
double AtLeastZero(double a) { return std::isnan(a) || a > 0 ? a : 0.0; }

// P(T* >= t), or its log, for the Pearson type III law with the given mean, variance and central
// third moment, from R's distribution functions.
double Pearson3Tail(double t, double mu, double variance, double third, bool log_p) {
  if (!(variance > 0)) {
    return t > mu ? (log_p ? -INFINITY : 0.0) : (log_p ? 0.0 : 1.0);
  }
  const double sigma = std::sqrt(variance);
  const double skew = third / (variance * sigma);
  if (skew == 0) return R::pnorm(t, mu, sigma, 0, log_p);
  const double shape = 4 / (skew * skew);
  const double scale = sigma * std::fabs(skew) / 2;
  const double shift = mu - 2 * sigma / skew;
  if (skew > 0) return R::pgamma(AtLeastZero(t - shift) / scale, shape, 1.0, 0, log_p);
  // the mirror image, bounded above by the shift
  return R::pgamma(AtLeastZero(shift - t) / scale, shape, 1.0, 1, log_p);
}

// The three-moment gamma p-value and its log, never below the observed split's share.
Tail GammaTail(double t, const std::array<double, 3>& m, double count, double log_count) {
  if (ConstantSplits(m[0], m[1])) return {1.0, 0.0};
  const double p = Pearson3Tail(t, m[0], m[1], m[2], false);
  const double log_p = p >= kUnderflowP ? std::log(p) : Pearson3Tail(t, m[0], m[1], m[2], true);
  return Floored({p, log_p}, count, log_count);
}

// The chi-squared + gamma p-value and its log with four moments and `degrees` degrees of
// freedom, never below the observed split's share; false where no such law has the moments or
// every split has the same statistic.
bool ChisqGammaTail(double t, const std::array<double, 3>& m, double fourth, double degrees,
                    double count, double log_count, Tail* out) {
  if (ConstantSplits(m[0], m[1])) return false;
  const double p = ChisqGammaUpperTail(t, m[0], m[1], m[2], fourth, degrees);
  if (std::isnan(p)) return false;
  const double log_p =
      p >= kUnderflowP ? std::log(p) : ChisqGammaLogUpperTail(t, m[0], m[1], m[2], fourth, degrees);
  *out = Floored({p, log_p}, count, log_count);
  return true;
}

bool TwoSamples(const TestDesign& d) { return d.splits != nullptr; }

double PooledCount(const TestDesign& d) {
  return TwoSamples(d) ? static_cast<double>(d.splits->p) + d.splits->q
                       : static_cast<double>(d.assignments->group.size());
}

// The exact tail counts that "auto" tries, by branch and bound over the sorted pooled order,
// within their budgets (`deep`: the larger ones): true with the p-value where one finished. The
// count includes the observed split, so it is at least 1.
bool TryTailCount(const TestDesign& d, double count, double log_count, bool deep, Tail* out) {
  const TailCount counted =
      TwoSamples(d)
          ? TailSplitCountOf(*d.splits, deep ? kTailCountDeepBudget : kTailCountBudget)
          : CountTailAssignments(*d.assignments,
                                 deep ? kAssignmentCountDeepBudget : kAssignmentCountBudget);
  if (!counted.finished) return false;
  if (!std::isnan(counted.exact) && std::isfinite(count)) {
    *out = WithLog(counted.exact / count);
    return true;
  }
  const double log_p = std::max(counted.log, 0.0) - log_count;
  *out = {std::exp(log_p), log_p};
  return true;
}

// Whether T is at its smallest over splits, so that every split counts: T = 0, or T at most the
// mean and every split reaches it (two samples).
bool AtSmallest(const TestDesign& d, double t, double mean) {
  return t == 0 || (TwoSamples(d) && t <= mean && EverySplitAtLeastOf(*d.splits));
}

// The cost of one random split or assignment, in cells.
double DrawCost(const TestDesign& d) {
  return TwoSamples(d) ? PooledCount(d) : PooledCount(d) * d.assignments->sizes.size();
}

bool CheapDraws(const TestDesign& d, int B) { return DrawCost(d) * B <= kCheapDrawCells; }

// At most half as many distinct values as values: ties make T over splits lumpy, and the tail
// count over blocks of tied values finishes quickly (binary data: one count per split of a block).
bool FewDistinct(const TestDesign& d) {
  const int positive = TwoSamples(d) ? d.splits->positive : d.assignments->positive;
  return 2.0 * (positive + 1) <= PooledCount(d);
}

// The states of the lattice paths of two samples' splits.
double PathStates(const TestDesign& d) {
  return (d.splits->p + 1.0) * (d.splits->q + 1.0);
}

// The most grid points of the share over paths: kPathMostBins, fewer where the states are many.
int PathMostBins(const TestDesign& d) {
  return static_cast<int>(std::min(static_cast<double>(kPathMostBins),
                                   std::floor(kPathCells / PathStates(d))));
}

// Whether a row sums the share over paths: two samples, few states, many splits, not few
// distinct values (where T over splits has atoms that the grid would smooth, and the count
// comes first), and no gap whose term carries more than kPathLumpyShare of the variance.
bool PathsFit(const TestDesign& d, const TestOutcome& o, TestScope scope) {
  return scope == TestScope::kRow && TwoSamples(d) && !FewDistinct(d) &&
         PathStates(d) <= kPathStates && o.count >= kPathLeastSplits &&
         o.sums.top_share <= kPathLumpyShare;
}

// The share over paths taken into the outcome where it is at least kPathLevel; else the level
// that bounds every p-value after it (the share where it is lower, beyond the grid), and whether
// the tail methods come first.
bool TakePaths(const TestDesign& d, TestOutcome& o, Tail* out) {
  const PathTail path =
      PathTailOf(*d.splits, kPathBinsPerMean, PathMostBins(d));
  if (std::isnan(path.share)) return false;
  if (path.resolved && path.share >= kPathLevel) {
    o.method = TakenMethod::kPaths;
    *out = WithLog(std::min(path.share, 1.0));
    return true;
  }
  o.log_level = std::log(path.resolved ? kPathLevel : std::min(kPathLevel, path.share));
  o.tail_first = path.share < kPathLevel;
  return false;
}

// The fitted law of the outcome's moments and its p-value: the chi-squared + gamma law where a
// chi-squared term fits the fourth moment, else the three-moment gamma.
TakenMethod FittedLaw(const TestDesign& d, const TestOutcome& o, Tail* out) {
  const double t = o.sums.statistic;
  const std::array<double, 3>& m = o.sums.permutation;
  const double fourth = !std::isnan(o.fourth) ? o.fourth
                       : TwoSamples(d)        ? PooledFourthMoment(*d.splits)
                                              : KSampleFourthMomentOf(*d.assignments);
  const double degrees = TwoSamples(d) ? 1.0 : d.assignments->sizes.size() - 1.0;
  if (ChisqGammaTail(t, m, fourth, degrees, o.count, o.log_count, out)) {
    return TakenMethod::kChisqGamma;
  }
  *out = GammaTail(t, m, o.count, o.log_count);
  return TakenMethod::kGamma;
}

// Whether the estimate over exchanges can reach its least draws within its budget: a split
// costs a cell per block of tied values (two samples of continuous data: up to about 6700
// values; counts with few distinct values at any size). Beyond, it would spend its budget, up
// to seconds at 10^6 values, and keep the fitted law.
bool ExchangeFits(const TestDesign& d) {
  return TwoSamples(d) && (d.splits->positive + 1.0) * kExchangeLeast <= kExchangeCells;
}

// The estimate over exchanges (two samples). It draws from a stream of its own, seeded from the
// sampler's first words (attempt 0) or the next four (attempt 1): the random draws read the
// sampler's jumped streams and leave it as it was.
ExchangeEstimate EstimateOnce(const TestDesign& d, const SplitSampler& sampler, int attempt) {
  SplitSampler first = sampler;
  for (int skipped = 0; skipped < 4 * attempt; ++skipped) first.Next();
  const SplitSampler::State seed{first.Next(), first.Next(), first.Next(), first.Next()};
  SplitSampler stream(SeededState(seed));
  return EstimateTailByExchanges(*d.splits, stream, kExchangeCells, kExchangeTarget,
                                 kExchangeDeepTarget, kExchangeLeast);
}

// The estimate over exchanges; where its relative standard error is above kExchangeMostSe, a
// second one from another stream, the two weighed by the inverses of their variances. An
// imprecise estimate mostly owes its error to one heavy weight, which a second one seldom
// repeats: at 10 + 1000 exponential values, 2 of 40 estimates had standard errors near 40 %
// (their errors 50 to 60 %), the others at most 19 %, and the one of "auto" 73 %.
ExchangeEstimate EstimateByExchanges(const TestDesign& d, const SplitSampler& sampler) {
  const ExchangeEstimate e = EstimateOnce(d, sampler, 0);
  if (e.relative_se <= kExchangeMostSe) return e;
  const ExchangeEstimate f = EstimateOnce(d, sampler, 1);
  if (!(e.relative_se > 0 && f.relative_se > 0 && std::isfinite(e.relative_se) &&
        std::isfinite(f.relative_se))) {
    return f.relative_se < e.relative_se ? f : e;
  }
  // in units of the larger estimate, and the inverse variances in logs, relative to the larger
  const double top = std::max(e.log_p, f.log_p);
  const double pe = std::exp(e.log_p - top), pf = std::exp(f.log_p - top);
  const double le = -2 * (e.log_p - top + std::log(e.relative_se));
  const double lf = -2 * (f.log_p - top + std::log(f.relative_se));
  const double most = std::max(le, lf);
  const double ie = std::exp(le - most), jf = std::exp(lf - most);
  const double mean = (ie * pe + jf * pf) / (ie + jf);
  if (!(mean > 0)) return f.relative_se < e.relative_se ? f : e;
  const double se = std::exp(-most / 2) / std::sqrt(ie + jf);
  return {top + std::log(mean), se / mean, e.draws + f.draws, e.hits + f.hits};
}

// No estimate: its relative standard error is infinite.
constexpr ExchangeEstimate kNoEstimate{NAN, INFINITY, NAN, NAN};

// The estimate taken into the outcome, at most at its level.
void TakeEstimate(const ExchangeEstimate& e, TestOutcome& o) {
  const Tail tail =
      AtMostLevel(Floored({std::exp(e.log_p), e.log_p}, o.count, o.log_count), o.log_level);
  o.method = TakenMethod::kExchange;
  o.p = tail.p;
  o.log_p = tail.log;
  o.se = tail.p * e.relative_se;
  o.draws = e.draws;
  o.reached = e.hits;
}

// The tail count taken into the outcome, at most at its level, where it finishes within its
// budgets (`deep`: the larger ones).
bool TakeTailCount(const TestDesign& d, bool deep, TestOutcome& o) {
  Tail tail;
  if (!TryTailCount(d, o.count, o.log_count, deep, &tail)) return false;
  tail = AtMostLevel(tail, o.log_level);
  o.method = TakenMethod::kTail;
  o.p = tail.p;
  o.log_p = tail.log;
  return true;
}

// The tail count where it was not tried before (and with few distinct values, where it
// finishes quickest, with its larger budgets), then (two samples) the estimate over exchanges
// where its relative standard error is at most kExchangeMostSe, taken into the outcome at most
// at its level. False where none is taken, with a less precise estimate in `rough` where one
// was made.
bool TakeTailMethods(const TestDesign& d, const SplitSampler& sampler, TestOutcome& o,
                     ExchangeEstimate* rough) {
  *rough = kNoEstimate;
  if (!o.counted && TakeTailCount(d, false, o)) return true;
  if (FewDistinct(d) && TakeTailCount(d, true, o)) return true;
  if (!ExchangeFits(d)) return false;
  const ExchangeEstimate e = EstimateByExchanges(d, sampler);
  if (e.relative_se <= kExchangeMostSe) {
    TakeEstimate(e, o);
    return true;
  }
  *rough = e;
  return false;
}

// Where the tail methods and random draws leave p unsettled: the count with its larger
// budgets where it was not tried with them, else the rough estimate where it is at most
// kExchangeRoughSe and more precise than `reached` draws reaching T; false where neither.
bool TakeLastTailMethods(const TestDesign& d, const ExchangeEstimate& rough, double reached,
                         TestOutcome& o) {
  if (!FewDistinct(d) && TakeTailCount(d, true, o)) return true;
  if (!(rough.relative_se <= kExchangeRoughSe) ||
      !(rough.relative_se * rough.relative_se * reached < 1)) {
    return false;
  }
  TakeEstimate(rough, o);
  return true;
}

// Random splits or assignments: `most` at most, and from `least` on until `stop` reach T.
SplitDraws Draw(const TestDesign& d, SplitSampler& sampler, int least, int most, double stop,
                InterruptPoll& poll) {
  return TwoSamples(d) ? SequentialSplitCountOf(*d.splits, sampler, least, most, stop, poll)
                       : KSampleDrawsOf(*d.assignments, sampler, least, most, stop, poll);
}

// The refined p-value below which "auto" turns from the refined law to the tail methods.
double RefinedCountBelow(const TestDesign& d, double count) {
  return TwoSamples(d) && count <= kFewSplits ? kFewSplitsCountP : kRefinedCountP;
}

// Where "auto" would take the gamma method: the chi-squared + gamma law where it fits and its
// p-value is not far in the tail (o.log_level, the log of the level below which it is not
// kept, then bounds the p-value); where no chi-squared term fits and B random draws are cheap,
// random draws (kRandom, followed by the tail methods where p is small); else the tail count
// where it finishes, and beyond it the estimate over exchanges for two samples (kExchange, with
// the fitted law as its `fallback`) or the fitted law for k samples: the chi-squared + gamma
// law where it fits, else the three-moment gamma.
TakenMethod FittedLawOrCount(const TestDesign& d, TestOutcome& o, int B, Tail* out) {
  Tail law;
  const TakenMethod fitted = FittedLaw(d, o, &law);
  if (fitted == TakenMethod::kChisqGamma) {
    const double level = RefinedCountBelow(d, o.count);
    if (law.p >= level) {
      *out = law;
      return fitted;
    }
    o.log_level = std::log(level);
  }
  if (fitted == TakenMethod::kGamma && CheapDraws(d, B)) return TakenMethod::kRandom;
  if (TryTailCount(d, o.count, o.log_count, false, out) ||
      (FewDistinct(d) && TryTailCount(d, o.count, o.log_count, true, out))) {
    *out = AtMostLevel(*out, o.log_level);
    return TakenMethod::kTail;
  }
  o.fallback = fitted;
  *out = law;
  return ExchangeFits(d) ? TakenMethod::kExchange : fitted;
}

// From this many pooled values on, "auto" forms the fourth moment of two samples on a second
// thread while the main one forms the moments: each pass then takes a millisecond or more,
// beyond the cost of a thread (at 10^6 + 10^6, a quarter of the call each).
constexpr double kConcurrentFourthValues = 65536.0;  // 2^16

// The moments of the two-sample design and, on a second thread beside them, its fourth
// moment. The main thread polls R as ever; where it leaves on an interrupt, the helper is
// cancelled at its next poll and joined.
void SumsAndFourth(const PooledSample& pooled, TestOutcome& o) {
  std::atomic<bool> cancel{false};
  std::exception_ptr error = nullptr;
  double fourth = NAN;
  std::thread helper([&pooled, &cancel, &error, &fourth] {
    const HelperThreadPolls polls(&cancel);
    try {
      fourth = PooledFourthMoment(pooled);
    } catch (const PassCancelled&) {
    } catch (...) {
      error = std::current_exception();
    }
  });
  struct Join {
    std::thread& thread;
    std::atomic<bool>& cancel;
    ~Join() {
      if (!thread.joinable()) return;
      cancel.store(true, std::memory_order_relaxed);
      thread.join();
    }
  } join{helper, cancel};
  o.sums = PooledSampleSums(pooled, false);
  helper.join();
  if (error) std::rethrow_exception(error);
  o.fourth = fourth;
}

// The most draws of "auto" for draws of `cost` cells each: fixed by the design alone, before any
// is drawn, and never below B.
int SequentialMost(int B, double cost) {
  return static_cast<int>(std::max(static_cast<double>(B),
                                   std::min(static_cast<double>(INT_MAX),
                                            std::floor(kSequentialCells / cost))));
}

}  // namespace

TestOutcome DecideTest(const TestDesign& d, AskedMethod asked, int B, TestScope scope) {
  TestOutcome o{};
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
  o.stop = kPreciseStop;
  o.tail_first = false;
  const double n = PooledCount(d);
  double cells = 0.0;
  if (TwoSamples(d)) {
    o.count = R::choose(n, d.splits->p);
    o.log_count = R::lchoose(n, d.splits->p);
    cells = kExactSplitCells;
  } else {
    // as R's prod() and sum() form them, in long double
    long double product = 1.0L, log_product = 0.0L;
    int before = 0;
    for (const int size : d.assignments->sizes) {
      before += size;
      product *= R::choose(before, size);
      log_product += R::lgammafn(size + 1.0);
    }
    o.count = static_cast<double>(product);
    o.log_count = R::lgammafn(n + 1) - static_cast<double>(log_product);
    cells = kExactAssignmentCells;
  }
  const bool enumerable =
      scope == TestScope::kSingle ? o.count * n <= cells || o.count <= kExactCountLimit
                                  : o.count <= kRowExactCountLimit;
  if (asked == AskedMethod::kExact && !enumerable) {
    o.method = TakenMethod::kTooMany;
    return o;
  }
  if (asked == AskedMethod::kAuto && !enumerable && TwoSamples(d) &&
      n >= kConcurrentFourthValues && PassThreads() >= 2) {
    SumsAndFourth(*d.splits, o);
  } else {
    o.sums = TwoSamples(d) ? PooledSampleSums(*d.splits, false) : KSampleSumsOf(*d.assignments);
  }
  const double t = o.sums.statistic;
  const std::array<double, 3>& m = o.sums.permutation;
  Tail tail{NAN, NAN};
  bool have_tail = false;
  switch (asked) {
    case AskedMethod::kAuto:
      if (enumerable) {
        o.method = TakenMethod::kExact;
      } else if (o.sums.top_share > kLumpyShare) {
        // random draws, the tail methods after them where p is small; but with few distinct
        // values the count over blocks of ties is quick and exact, and it comes first
        o.method = TakenMethod::kRandom;
        if (FewDistinct(d)) {
          have_tail = TryTailCount(d, o.count, o.log_count, false, &tail);
          if (have_tail) o.method = TakenMethod::kTail;
          o.counted = !have_tail;
        }
      } else {
        o.method = FittedLawOrCount(d, o, B, &tail);
        have_tail = o.method != TakenMethod::kRandom;
      }
      if (o.method == TakenMethod::kRandom && PathsFit(d, o, scope)) {
        have_tail = TakePaths(d, o, &tail);
      }
      break;
    case AskedMethod::kGamma:
      o.method = TakenMethod::kGamma;
      break;
    case AskedMethod::kExact:
      o.method = TakenMethod::kExact;
      break;
    case AskedMethod::kPermutation:
      o.method = TakenMethod::kRandom;
      break;
  }
  if (!have_tail) {
    switch (o.method) {
      case TakenMethod::kGamma:
        tail = GammaTail(t, m, o.count, o.log_count);
        break;
      case TakenMethod::kExact:
        tail = WithLog((TwoSamples(d) ? ExactSplitCountOf(*d.splits)
                                      : KSampleExactCountOf(*d.assignments)) /
                       o.count);
        break;
      case TakenMethod::kRandom:
        o.most = o.sequential ? SequentialMost(B, DrawCost(d)) : B;
        return o;
      default:
        break;
    }
  }
  if ((o.method == TakenMethod::kGamma || o.method == TakenMethod::kChisqGamma ||
       o.method == TakenMethod::kExchange || o.method == TakenMethod::kPaths) &&
      AtSmallest(d, t, m[0])) {
    if (o.method == TakenMethod::kExchange) o.method = o.fallback;
    tail = {1.0, 0.0};
  }
  o.p = tail.p;
  o.log_p = tail.log;
  return o;
}

void DrawRandomTest(const TestDesign& d, SplitSampler& sampler, TestOutcome& o) {
  if (o.method == TakenMethod::kExchange) {
    // where the estimate is imprecise, the count with its larger budgets, else the estimate if
    // it is not too rough, else the fitted law's p-value stays
    const ExchangeEstimate e = EstimateByExchanges(d, sampler);
    if (e.relative_se <= kExchangeMostSe) {
      TakeEstimate(e, o);
    } else if (!TakeLastTailMethods(d, e, 0.0, o)) {
      o.method = o.fallback;
    }
    return;
  }
  if (o.method != TakenMethod::kRandom) return;
  InterruptPoll poll(kInterruptInterval);
  SplitDraws drawn{0.0, 0.0};
  if (!o.sequential) {
    // a B given means exactly B draws
    drawn = Draw(d, sampler, o.B, o.B, 0.0, poll);
  } else {
    // "auto": up to B draws where they are cheap (always for k samples), stopped at the
    // kSequentialStop-th that reaches T; where fewer reach it, p is small, and the tail count
    // and (two samples) the estimate over exchanges come first, then draws up to the budget
    // where they are cheap, else the fitted law
    const bool cheap = !TwoSamples(d) || CheapDraws(d, o.B);
    if (cheap && !o.tail_first) {
      drawn = Draw(d, sampler, 0, std::min(o.B, o.most), kSequentialStop, poll);
    }
    if (drawn.count < kSequentialStop) {
      ExchangeEstimate rough;
      if (TakeTailMethods(d, sampler, o, &rough)) return;
      if (!cheap) {
        if (TakeLastTailMethods(d, rough, 0.0, o)) return;
        Tail tail;
        o.method = FittedLaw(d, o, &tail);
        tail = AtMostLevel(tail, o.log_level);
        if (AtSmallest(d, o.sums.statistic, o.sums.permutation[0])) tail = {1.0, 0.0};
        o.p = tail.p;
        o.log_p = tail.log;
        return;
      }
      // the draws are blocks of the sampler's streams, which they leave as they were: drawn
      // again to the budget (or the later stop), the first are those already drawn, as one
      // sequential walk
      if (o.most > drawn.draws) drawn = Draw(d, sampler, 0, o.most, o.stop, poll);
      // where few reach T, p is far in the tail (about 1e-4 or below)
      if (drawn.count < kSequentialStop && TakeLastTailMethods(d, rough, drawn.count, o)) return;
    }
  }
  const bool stopped = o.sequential && drawn.count >= kSequentialStop;
  double p = stopped ? drawn.count / drawn.draws : (1 + drawn.count) / (drawn.draws + 1);
  // the least p-value of the draws beyond the count's switch below
  double least = 0.0;
  if (stopped && TwoSamples(d) && o.count <= kFewSplits && !o.counted) {
    if (p < kFewSplitsRandomCountP) {
      // the count, then the estimate over exchanges where it does not finish (15 + 15 near
      // 1e-2), each at most the level, which the draws that stop above it exceed
      const double level = o.log_level;
      o.log_level = std::min(level, std::log(kFewSplitsRandomCountP));
      ExchangeEstimate rough;
      if (TakeTailMethods(d, sampler, o, &rough)) return;
      o.log_level = level;
    } else {
      least = kFewSplitsRandomCountP;
    }
  }
  if (stopped && drawn.count < o.stop && o.most > drawn.draws) {
    // on to the later stop, as one walk: its first draws are those drawn (so it stops at or
    // after them whatever T), and p stays at or above the switch's level
    drawn = Draw(d, sampler, 0, o.most, o.stop, poll);
    p = std::max(drawn.count / drawn.draws, least);
  }
  o.draws = drawn.draws;
  o.reached = drawn.count;
  const Tail tail = AtMostLevel(Floored(WithLog(p), o.count, o.log_count), o.log_level);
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

Rcpp::NumericVector OutcomeVector(const TestOutcome& o) {
  const SplitSums& s = o.sums;
  const double mean = s.permutation[0];
  double variance = s.permutation[1];
  const double moment3 = s.permutation[2] + mean * (3 * variance + mean * mean);
  // a variance that rounding makes negative is reported as 0 (raw_moments() of R/pooled.R)
  if (!std::isnan(variance) && variance < 0) variance = 0;
  // the p-value shown, never below the smallest normal double (log_p carries it beyond)
  const double p = std::isnan(o.p) || o.p > DBL_MIN ? o.p : DBL_MIN;
  const bool random = o.method == TakenMethod::kRandom;
  const bool exchange = o.method == TakenMethod::kExchange;
  const double se = random ? std::sqrt(p * (1 - p) / o.draws) : exchange ? o.se : NA_REAL;
  // how random draws stopped: 0 after B (or at a budget of B), 1 at the stop count, 2 at the budget
  double stopped = 0.0;
  if (random && o.sequential) {
    stopped = o.reached >= o.stop ? 1.0 : (o.draws > o.B ? 2.0 : 0.0);
  }
  return Rcpp::NumericVector::create(
      s.statistic * s.scale, s.statistic, s.scale, mean, s.permutation[1], s.permutation[2],
      mean * s.scale, variance * s.scale * s.scale, moment3 * s.scale * s.scale * s.scale,
      static_cast<double>(o.method), p, o.log_p,
      se, random || exchange ? o.draws : NA_REAL, random || exchange ? o.reached : NA_REAL,
      stopped, o.count, o.stop);
}

Rcpp::NumericVector TwoSampleTest(Rcpp::NumericVector x, Rcpp::NumericVector y, int method,
                                  int B) {
  const PooledSample pooled = SortedPooledSample(x, y);
  const TestDesign design{&pooled, nullptr};
  return OutcomeVector(
      RunTest(design, static_cast<AskedMethod>(method), B, TestScope::kSingle,
              SamplerFromRScoped));
}

Rcpp::NumericVector KSampleTest(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int method,
                                int B) {
  const PooledSamples pooled = SortedPooledSamples(values, sizes);
  const TestDesign design{nullptr, &pooled};
  return OutcomeVector(
      RunTest(design, static_cast<AskedMethod>(method), B, TestScope::kSingle,
              SamplerFromRScoped));
}

#include "strict_fp_end.h"
