// Registration and the .Call entry points. Each entry point has the shape Rcpp generates for an
// exported function (Entry() below), with the arguments converted from the last to the first
// whatever order a compiler evaluates call arguments in, and checked before the routine runs.
#include "strict_fp.h"

#include <Rcpp.h>
#include <R_ext/Rdynload.h>

#include <array>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "auto_limits.h"
#include "auto_policy.h"
#include "method_registry.h"
#include "one_sample.h"
#include "routine_arguments.h"
#include "sorvane.h"
#include "split_sampler.h"
#include "tail_count.h"
#include "threads.h"

namespace {

struct Coercion {
  SEXP from;
  SEXPTYPE to;
};

SEXP CoerceCallback(void* data) {
  const Coercion* c = static_cast<const Coercion*>(data);
  return Rf_coerceVector(c->from, c->to);
}

// R's coercion may warn ("imaginary parts discarded in coercion", "NAs introduced by coercion to
// integer range"), and under options(warn = 2) or a calling handler that warning leaves as a long
// jump. Under R's unwind protection the jump becomes a C++ exception: the holders of arguments
// converted so far release them, and the end of the entry point resumes the jump unchanged.
SEXP CoerceUnwindSafe(SEXP from, SEXPTYPE to) {
  Coercion c{from, to};
  return Rcpp::unwindProtect(CoerceCallback, &c);
}

SEXP DataCallback(void* data) {
  DATAPTR_RO(static_cast<SEXP>(data));
  return R_NilValue;
}

// Binding a vector reads its data address, which makes an ALTREP vector (a compact sequence,
// say) expand itself in memory; when that allocation fails, R's error would jump past the
// holders of the arguments bound before. Expanding it first under unwind protection turns the
// error into an exception that releases them, like a failed coercion.
SEXP ExpandedUnwindSafe(SEXP arg) {
  if (ALTREP(arg)) Rcpp::unwindProtect(DataCallback, arg);
  return arg;
}

// The argument as an R vector of type RTYPE: itself when it is one, else R's coercion of a
// logical, integer, double, complex or raw vector. Anything else cannot be converted.
template <int RTYPE>
Rcpp::Vector<RTYPE> AsVectorOf(SEXP arg) {
  SEXP vector = arg;
  if (TYPEOF(arg) != RTYPE) {
    switch (TYPEOF(arg)) {
      case LGLSXP:
      case INTSXP:
      case REALSXP:
      case CPLXSXP:
      case RAWSXP:
        vector = CoerceUnwindSafe(arg, RTYPE);
        break;
      default:
        throw Rcpp::not_compatible("Not compatible with requested type: [type=%s; target=%s].",
                                   Rf_type2char(TYPEOF(arg)), Rf_type2char(RTYPE));
    }
  }
  // a coercion's result (which may itself be a compact sequence) is held while it expands
  Rcpp::Shield<SEXP> held(vector);
  return Rcpp::Vector<RTYPE>(ExpandedUnwindSafe(vector));
}

// A sample: any length the computations count in 32 bits. The length is checked before the
// vector is bound, since binding an ALTREP sequence would expand it in memory.
Rcpp::NumericVector AsSample(SEXP arg) {
  if (Rf_isVectorAtomic(arg) && TYPEOF(arg) != STRSXP && Rf_xlength(arg) > INT_MAX) {
    throw std::length_error(tfm::format(
        "Long vectors are not supported: a sample has %d elements, more than %d.",
        static_cast<long long>(Rf_xlength(arg)), INT_MAX));
  }
  return AsVectorOf<REALSXP>(arg);
}

// A scalar parameter: the length is checked before the type.
template <int RTYPE>
typename Rcpp::traits::storage_type<RTYPE>::type AsScalar(SEXP arg) {
  const R_xlen_t extent = Rf_xlength(arg);
  if (extent != 1) {
    throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                               static_cast<long long>(extent));
  }
  return AsVectorOf<RTYPE>(arg)[0];
}

// Each argument converted by the C++ type that the routine takes: a double vector is a sample,
// an integer vector holds sizes or row numbers, scalars are checked for length first. `Stored`
// is what the conversion keeps for the routine's check: the type itself, but a logical as R's
// int, so that the check sees NA.
template <typename T>
struct Argument;

template <>
struct Argument<Rcpp::NumericVector> {
  using Stored = Rcpp::NumericVector;
  static Rcpp::NumericVector From(SEXP arg) { return AsSample(arg); }
};

template <>
struct Argument<Rcpp::IntegerVector> {
  using Stored = Rcpp::IntegerVector;
  static Rcpp::IntegerVector From(SEXP arg) { return AsVectorOf<INTSXP>(arg); }
};

template <>
struct Argument<Rcpp::NumericMatrix> {
  using Stored = Rcpp::NumericMatrix;
  static Rcpp::NumericMatrix From(SEXP arg) {
    return Rcpp::NumericMatrix(AsVectorOf<REALSXP>(arg));
  }
};

template <>
struct Argument<Rcpp::CharacterVector> {
  using Stored = Rcpp::CharacterVector;
  static Rcpp::CharacterVector From(SEXP arg) { return Rcpp::CharacterVector(arg); }
};

template <>
struct Argument<int> {
  using Stored = int;
  static int From(SEXP arg) { return AsScalar<INTSXP>(arg); }
};

template <>
struct Argument<double> {
  using Stored = double;
  static double From(SEXP arg) { return AsScalar<REALSXP>(arg); }
};

template <>
struct Argument<bool> {
  using Stored = int;
  static int From(SEXP arg) { return AsScalar<LGLSXP>(arg); }
};

// The values of a routine's samples together (its double vectors, of the types that convert to
// one), from their lengths: a pooled sample that the passes could not count is refused before
// any of them is bound, which would expand an ALTREP sequence in memory.
template <typename... Args, std::size_t n>
void CheckPooledLength(const std::array<SEXP, n>& args) {
  const bool sample[] = {std::is_same<typename std::decay<Args>::type, Rcpp::NumericVector>::value...};
  long long total = 0;
  int samples = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!sample[i] || !Rf_isVectorAtomic(args[i]) || TYPEOF(args[i]) == STRSXP) continue;
    total += static_cast<long long>(Rf_xlength(args[i]));
    ++samples;
  }
  // a single sample's length is AsSample()'s to refuse
  if (samples > 1) CheckPooledValues(total);
}

// The routine on its converted arguments, converted from the last to the first whatever order a
// compiler evaluates call arguments in (the elements of a braced list are evaluated in order),
// once `check` has passed them.
template <typename Check, typename Result, typename... Args, std::size_t... I>
SEXP CallConverted(Result (*routine)(Args...), Check check,
                   const std::array<SEXP, sizeof...(Args)>& args, std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(Args);
  CheckPooledLength<Args...>(args);
  using Converted = std::tuple<typename Argument<typename std::decay<Args>::type>::Stored...>;
  Converted converted;
  const int order[] = {
      0, (std::get<n - 1 - I>(converted) =
              Argument<typename std::decay<
                  typename std::tuple_element<n - 1 - I, std::tuple<Args...>>::type>::type>::
                  From(args[n - 1 - I]),
          0)...};
  static_cast<void>(order);
  check(std::get<I>(converted)...);
  return Rcpp::wrap(routine(std::get<I>(converted)...));
}

// Every entry point of the test's routines: the shape Rcpp generates for an exported function,
// the routine's arguments checked by `check` (routine_arguments.h) before it runs, and, for a
// routine that seeds its sampler from R's generator (`random`), R's random-number state around
// the call.
template <bool random, typename Check, typename Result, typename... Args, typename... Sexps>
SEXP Entry(Result (*routine)(Args...), Check check, Sexps... sexps) {
  static_assert(sizeof...(Args) == sizeof...(Sexps), "one SEXP per argument");
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope(random);
  rcpp_result_gen = CallConverted(routine, check, std::array<SEXP, sizeof...(Args)>{{sexps...}},
                                  std::index_sequence_for<Args...>{});
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

}  // namespace

// The entry points of the test's routines. Each checks its arguments (routine_arguments.h) and
// answers a bad value with the package's error, class "sorvane_error_argument", before any work.

// Five numbers, finite or NaN, and a whole number of at least 1: the statistic and the moments
// of PooledSums() with the fourth of SplitFourthMoment() and 1 degree of freedom, or those of the
// k-sample routines and k - 1. NaN, or moments that no law has, give NA.
RcppExport SEXP _Sorvane_ChisqGammaLogUpperTail(SEXP tSEXP, SEXP meanSEXP, SEXP varianceSEXP,
                                                SEXP thirdSEXP, SEXP fourthSEXP,
                                                SEXP degreesSEXP) {
  return Entry<false>(ChisqGammaLogUpperTail, CheckChisqGamma, tSEXP, meanSEXP, varianceSEXP,
                      thirdSEXP, fourthSEXP, degreesSEXP);
}

RcppExport SEXP _Sorvane_ChisqGammaUpperTail(SEXP tSEXP, SEXP meanSEXP, SEXP varianceSEXP,
                                             SEXP thirdSEXP, SEXP fourthSEXP, SEXP degreesSEXP) {
  return Entry<false>(ChisqGammaUpperTail, CheckChisqGamma, tSEXP, meanSEXP, varianceSEXP,
                      thirdSEXP, fourthSEXP, degreesSEXP);
}

// Two samples of finite values, each of at least one, at most 2^31 - 1 together. None of these
// draws random numbers.
RcppExport SEXP _Sorvane_EverySplitAtLeast(SEXP xSEXP, SEXP ySEXP) {
  return Entry<false>(EverySplitAtLeast, CheckTwoSamples, xSEXP, ySEXP);
}

RcppExport SEXP _Sorvane_ExactSplitCount(SEXP xSEXP, SEXP ySEXP) {
  return Entry<false>(ExactSplitCount, CheckTwoSamples, xSEXP, ySEXP);
}

RcppExport SEXP _Sorvane_PooledSums(SEXP xSEXP, SEXP ySEXP) {
  return Entry<false>(PooledSums, CheckTwoSamples, xSEXP, ySEXP);
}

RcppExport SEXP _Sorvane_SplitFourthMoment(SEXP xSEXP, SEXP ySEXP) {
  return Entry<false>(SplitFourthMoment, CheckTwoSamples, xSEXP, ySEXP);
}

// Two samples and a budget of at least 0 (a double).
RcppExport SEXP _Sorvane_TailSplitCount(SEXP xSEXP, SEXP ySEXP, SEXP budgetSEXP) {
  return Entry<false>(TailSplitCount, CheckTailSplitCount, xSEXP, ySEXP, budgetSEXP);
}

// Two samples, grid points to the mean (a double from 2^-20 to 2^20), the most grid points (an
// integer from 2 to 2^24, at most 2^26 cells over the states) and the threshold in means of T
// (NaN for the observed statistic, else from 0 to 2^20); draws no random numbers.
RcppExport SEXP _Sorvane_PathTailShare(SEXP xSEXP, SEXP ySEXP, SEXP binsSEXP, SEXP mostSEXP,
                                       SEXP meansSEXP) {
  return Entry<false>(PathTailShare, CheckPathTailShare, xSEXP, ySEXP, binsSEXP, mostSEXP,
                      meansSEXP);
}

// The test of two samples, or of k (values and sizes), by `method` (1 auto, 2 gamma, 3 exact, 4
// permutation) with B of at least 1. Seed their sampler from R's generator only where they draw
// random splits.
RcppExport SEXP _Sorvane_TwoSampleTest(SEXP xSEXP, SEXP ySEXP, SEXP methodSEXP, SEXP BSEXP) {
  return Entry<false>(TwoSampleTest, CheckTwoSampleTest, xSEXP, ySEXP, methodSEXP, BSEXP);
}

RcppExport SEXP _Sorvane_KSampleTest(SEXP valuesSEXP, SEXP sizesSEXP, SEXP methodSEXP, SEXP BSEXP) {
  return Entry<false>(KSampleTest, CheckKSampleTest, valuesSEXP, sizesSEXP, methodSEXP, BSEXP);
}

// A double vector of finite values and an integer vector of sample sizes, each at least 1, that
// add up to its length. Draw no random numbers.
RcppExport SEXP _Sorvane_KSampleExactCount(SEXP valuesSEXP, SEXP sizesSEXP) {
  return Entry<false>(KSampleExactCount, CheckKSamples, valuesSEXP, sizesSEXP);
}

RcppExport SEXP _Sorvane_KSampleFourthMoment(SEXP valuesSEXP, SEXP sizesSEXP) {
  return Entry<false>(KSampleFourthMoment, CheckKSamples, valuesSEXP, sizesSEXP);
}

RcppExport SEXP _Sorvane_KSamplePooledSums(SEXP valuesSEXP, SEXP sizesSEXP) {
  return Entry<false>(KSamplePooledSums, CheckKSamples, valuesSEXP, sizesSEXP);
}

// The same with a count B of at least 0 (0 draws none), or counts 0 <= least <= most and a stop
// count of at least 0. Seed their sampler from R's generator.
RcppExport SEXP _Sorvane_KSampleRandomCount(SEXP valuesSEXP, SEXP sizesSEXP, SEXP BSEXP) {
  return Entry<true>(KSampleRandomCount, CheckKSampleRandomCount, valuesSEXP, sizesSEXP, BSEXP);
}

RcppExport SEXP _Sorvane_KSampleSequentialCount(
    SEXP valuesSEXP, SEXP sizesSEXP, SEXP leastSEXP, SEXP mostSEXP, SEXP stopSEXP) {
  return Entry<true>(KSampleSequentialCount, CheckKSampleSequentialCount, valuesSEXP, sizesSEXP,
                     leastSEXP, mostSEXP, stopSEXP);
}

// Two samples and a count B of at least 0 (0 draws none), or counts 0 <= least <= most and a
// stop count of at least 0. Seed their sampler from R's generator.
RcppExport SEXP _Sorvane_RandomSplitCount(SEXP xSEXP, SEXP ySEXP, SEXP BSEXP) {
  return Entry<true>(RandomSplitCount, CheckRandomSplitCount, xSEXP, ySEXP, BSEXP);
}

RcppExport SEXP _Sorvane_SequentialSplitCount(
    SEXP xSEXP, SEXP ySEXP, SEXP leastSEXP, SEXP mostSEXP, SEXP stopSEXP) {
  return Entry<true>(SequentialSplitCount, CheckSequentialSplitCount, xSEXP, ySEXP, leastSEXP,
                     mostSEXP, stopSEXP);
}

// Two double matrices with the same number of rows, of finite values or, where `na_rm`, missing
// ones, and flags that are not NA. Rows of `which` (no NA) out of range are skipped (NA). The
// random splits of each row are seeded from `seed` and its index (whole numbers below 2^53), or
// from one draw of R's generator where `seed` is NaN and some row draws them; `method` 1, 2 or 4
// with B of at least 1.
RcppExport SEXP _Sorvane_RowsPooledSums(SEXP xSEXP, SEXP ySEXP, SEXP na_rmSEXP, SEXP fourthSEXP) {
  return Entry<false>(RowsPooledSums, CheckRowsPooledSums, xSEXP, ySEXP, na_rmSEXP, fourthSEXP);
}

RcppExport SEXP _Sorvane_RowsRandomSplitCounts(SEXP xSEXP, SEXP ySEXP, SEXP na_rmSEXP,
                                               SEXP whichSEXP, SEXP BSEXP, SEXP seedSEXP,
                                               SEXP first_rowSEXP) {
  return Entry<false>(RowsRandomSplitCounts, CheckRowsRandomSplitCounts, xSEXP, ySEXP, na_rmSEXP,
                      whichSEXP, BSEXP, seedSEXP, first_rowSEXP);
}

RcppExport SEXP _Sorvane_KSampleRowsTest(SEXP xSEXP, SEXP groupSEXP, SEXP kSEXP, SEXP na_rmSEXP,
                                         SEXP methodSEXP, SEXP BSEXP, SEXP seedSEXP,
                                         SEXP first_rowSEXP) {
  return Entry<false>(KSampleRowsTest, CheckKSampleRowsTest, xSEXP, groupSEXP, kSEXP, na_rmSEXP,
                      methodSEXP, BSEXP, seedSEXP, first_rowSEXP);
}

RcppExport SEXP _Sorvane_RowsTest(SEXP xSEXP, SEXP ySEXP, SEXP na_rmSEXP, SEXP methodSEXP,
                                  SEXP BSEXP, SEXP seedSEXP, SEXP first_rowSEXP) {
  return Entry<false>(RowsTest, CheckRowsTest, xSEXP, ySEXP, na_rmSEXP, methodSEXP, BSEXP,
                      seedSEXP, first_rowSEXP);
}

// A finite q and rest and a vector of positive weights (checked in R); draws no random numbers.
RcppExport SEXP _Sorvane_LimitLogTails(SEXP qSEXP, SEXP valuesSEXP, SEXP restSEXP) {
  return Entry<false>(LimitLogTails, CheckLimitLogTails, qSEXP, valuesSEXP, restSEXP);
}

// A sample of finite values, a distribution's code with two parameters, its breakpoints and
// support (checked in R); the simulation seeds its sampler from R's generator.
RcppExport SEXP _Sorvane_OneSampleStatistic(SEXP xSEXP, SEXP familySEXP, SEXP paramsSEXP,
                                            SEXP breaksSEXP, SEXP supportSEXP) {
  return Entry<false>(OneSampleStatistic, CheckOneSampleStatistic, xSEXP, familySEXP, paramsSEXP,
                      breaksSEXP, supportSEXP);
}

RcppExport SEXP _Sorvane_OneSampleSimulation(SEXP nSEXP, SEXP familySEXP, SEXP paramsSEXP,
                                             SEXP breaksSEXP, SEXP supportSEXP,
                                             SEXP statisticSEXP, SEXP BSEXP, SEXP stopSEXP) {
  return Entry<true>(OneSampleSimulation, CheckOneSampleSimulation, nSEXP, familySEXP, paramsSEXP,
                     breaksSEXP, supportSEXP, statisticSEXP, BSEXP, stopSEXP);
}

// The sampler's draws for the tests (sorvane.h); SamplerBelow and SamplerSplits draw from R's
// generator.
RcppExport SEXP _Sorvane_SamplerSteps(SEXP stateSEXP, SEXP jumpsSEXP, SEXP countSEXP) {
  return Entry<false>(SamplerSteps, CheckSamplerSteps, stateSEXP, jumpsSEXP, countSEXP);
}

// Expects what _Sorvane_KSampleExactCount does, then the grid of _Sorvane_PathTailShare: grid
// points to the mean (a double from 2^-20 to 2^20), the most grid points (an integer from 2 to
// 2^24, at most 2^26 cells over the states of one step, of at most 2^22 states in all) and the
// threshold in means of T_k (NaN for the observed statistic, else from 0 to 2^20); draws no
// random numbers.
RcppExport SEXP _Sorvane_KSamplePathTailShare(SEXP valuesSEXP, SEXP sizesSEXP, SEXP binsSEXP,
                                              SEXP mostSEXP, SEXP meansSEXP) {
  return Entry<false>(KSamplePathTailShare, CheckKSamplePathTailShare, valuesSEXP, sizesSEXP,
                      binsSEXP, mostSEXP, meansSEXP);
}

// Expects what _Sorvane_KSampleExactCount does and a budget of at least 0 (a double); draws no
// random numbers.
RcppExport SEXP _Sorvane_KSampleTailCount(SEXP valuesSEXP, SEXP sizesSEXP, SEXP budgetSEXP) {
  return Entry<false>(KSampleTailCount, CheckKSampleTailCount, valuesSEXP, sizesSEXP, budgetSEXP);
}

// Expects what _Sorvane_ExactSplitCount does, a budget of cells (from 0 to 2^53), a positive
// target relative standard error (and one below 1e-4) and a least number of draws (from 0 to
// 2^53), all doubles; seeds its sampler from R's generator.
RcppExport SEXP _Sorvane_ExchangeTailEstimate(SEXP xSEXP, SEXP ySEXP, SEXP budgetSEXP,
                                              SEXP targetSEXP, SEXP deepSEXP, SEXP leastSEXP) {
  return Entry<true>(ExchangeTailEstimate, CheckExchangeTailEstimate, xSEXP, ySEXP, budgetSEXP,
                     targetSEXP, deepSEXP, leastSEXP);
}

RcppExport SEXP _Sorvane_SamplerBelow(SEXP boundSEXP, SEXP countSEXP) {
  return Entry<true>(SamplerBelow, CheckSamplerBelow, boundSEXP, countSEXP);
}

RcppExport SEXP _Sorvane_SamplerSplits(SEXP nSEXP, SEXP kSEXP, SEXP BSEXP) {
  return Entry<true>(SamplerSplits, CheckSamplerSplits, nSEXP, kSEXP, BSEXP);
}

// The registry of the test's methods (method_registry.h) and the table of the limits of "auto"
// (auto_limits.h), which R reads when the package loads and the tests read. No argument.
RcppExport SEXP _Sorvane_MethodRegistry() { return Entry<false>(MethodRegistry, CheckNothing); }

RcppExport SEXP _Sorvane_AutoLimits() { return Entry<false>(AutoLimits, CheckNothing); }

// The threads that the passes would use now (threads.h), options(sorvane.threads) checked; the
// watch on forks, set up once when R loads the package. None takes an argument.
RcppExport SEXP _Sorvane_PassThreads() { return Entry<false>(PassThreads, CheckNothing); }

RcppExport SEXP _Sorvane_WatchForks() {
  return Entry<false>(+[]() {
    WatchForks();
    return true;
  }, CheckNothing);
}

// Ends the passes' threads, when R unloads the package.
RcppExport SEXP _Sorvane_StopThreads() {
  return Entry<false>(+[]() {
    StopThreads();
    return true;
  }, CheckNothing);
}

// The three moments keep the frame they have always had: R's random-number state around the
// call, the arguments converted from the last to the first.
RcppExport SEXP _Sorvane_TestStatExpectation(SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    Rcpp::NumericVector y = AsSample(ySEXP);
    Rcpp::NumericVector x = AsSample(xSEXP);
    rcpp_result_gen = Rcpp::wrap(static_cast<double>(TestStatExpectation(x, y)));
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _Sorvane_TestStatMoment3(SEXP pSEXP, SEXP qSEXP, SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    Rcpp::NumericVector y = AsSample(ySEXP);
    Rcpp::NumericVector x = AsSample(xSEXP);
    const double q = AsScalar<REALSXP>(qSEXP);
    const double p = AsScalar<REALSXP>(pSEXP);
    rcpp_result_gen = Rcpp::wrap(TestStatMoment3(p, q, x, y));
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _Sorvane_TestStatVariance(SEXP pSEXP, SEXP qSEXP, SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    Rcpp::NumericVector y = AsSample(ySEXP);
    Rcpp::NumericVector x = AsSample(xSEXP);
    const int q = AsScalar<INTSXP>(qSEXP);
    const int p = AsScalar<INTSXP>(pSEXP);
    rcpp_result_gen = Rcpp::wrap(TestStatVariance(p, q, x, y));
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

static const R_CallMethodDef CallEntries[] = {
    {"_Sorvane_AutoLimits", (DL_FUNC)&_Sorvane_AutoLimits, 0},
    {"_Sorvane_ChisqGammaLogUpperTail", (DL_FUNC)&_Sorvane_ChisqGammaLogUpperTail, 6},
    {"_Sorvane_ChisqGammaUpperTail", (DL_FUNC)&_Sorvane_ChisqGammaUpperTail, 6},
    {"_Sorvane_EverySplitAtLeast", (DL_FUNC)&_Sorvane_EverySplitAtLeast, 2},
    {"_Sorvane_ExactSplitCount", (DL_FUNC)&_Sorvane_ExactSplitCount, 2},
    {"_Sorvane_ExchangeTailEstimate", (DL_FUNC)&_Sorvane_ExchangeTailEstimate, 6},
    {"_Sorvane_KSampleExactCount", (DL_FUNC)&_Sorvane_KSampleExactCount, 2},
    {"_Sorvane_KSampleFourthMoment", (DL_FUNC)&_Sorvane_KSampleFourthMoment, 2},
    {"_Sorvane_KSamplePooledSums", (DL_FUNC)&_Sorvane_KSamplePooledSums, 2},
    {"_Sorvane_KSamplePathTailShare", (DL_FUNC)&_Sorvane_KSamplePathTailShare, 5},
    {"_Sorvane_KSampleRandomCount", (DL_FUNC)&_Sorvane_KSampleRandomCount, 3},
    {"_Sorvane_KSampleRowsTest", (DL_FUNC)&_Sorvane_KSampleRowsTest, 8},
    {"_Sorvane_KSampleSequentialCount", (DL_FUNC)&_Sorvane_KSampleSequentialCount, 5},
    {"_Sorvane_KSampleTailCount", (DL_FUNC)&_Sorvane_KSampleTailCount, 3},
    {"_Sorvane_KSampleTest", (DL_FUNC)&_Sorvane_KSampleTest, 4},
    {"_Sorvane_LimitLogTails", (DL_FUNC)&_Sorvane_LimitLogTails, 3},
    {"_Sorvane_MethodRegistry", (DL_FUNC)&_Sorvane_MethodRegistry, 0},
    {"_Sorvane_OneSampleSimulation", (DL_FUNC)&_Sorvane_OneSampleSimulation, 8},
    {"_Sorvane_OneSampleStatistic", (DL_FUNC)&_Sorvane_OneSampleStatistic, 5},
    {"_Sorvane_PassThreads", (DL_FUNC)&_Sorvane_PassThreads, 0},
    {"_Sorvane_PathTailShare", (DL_FUNC)&_Sorvane_PathTailShare, 5},
    {"_Sorvane_PooledSums", (DL_FUNC)&_Sorvane_PooledSums, 2},
    {"_Sorvane_RandomSplitCount", (DL_FUNC)&_Sorvane_RandomSplitCount, 3},
    {"_Sorvane_RowsPooledSums", (DL_FUNC)&_Sorvane_RowsPooledSums, 4},
    {"_Sorvane_RowsRandomSplitCounts", (DL_FUNC)&_Sorvane_RowsRandomSplitCounts, 7},
    {"_Sorvane_RowsTest", (DL_FUNC)&_Sorvane_RowsTest, 7},
    {"_Sorvane_SamplerBelow", (DL_FUNC)&_Sorvane_SamplerBelow, 2},
    {"_Sorvane_SamplerSplits", (DL_FUNC)&_Sorvane_SamplerSplits, 3},
    {"_Sorvane_SamplerSteps", (DL_FUNC)&_Sorvane_SamplerSteps, 3},
    {"_Sorvane_SequentialSplitCount", (DL_FUNC)&_Sorvane_SequentialSplitCount, 5},
    {"_Sorvane_SplitFourthMoment", (DL_FUNC)&_Sorvane_SplitFourthMoment, 2},
    {"_Sorvane_StopThreads", (DL_FUNC)&_Sorvane_StopThreads, 0},
    {"_Sorvane_TailSplitCount", (DL_FUNC)&_Sorvane_TailSplitCount, 3},
    {"_Sorvane_TestStatExpectation", (DL_FUNC)&_Sorvane_TestStatExpectation, 2},
    {"_Sorvane_TestStatMoment3", (DL_FUNC)&_Sorvane_TestStatMoment3, 4},
    {"_Sorvane_TestStatVariance", (DL_FUNC)&_Sorvane_TestStatVariance, 4},
    {"_Sorvane_TwoSampleTest", (DL_FUNC)&_Sorvane_TwoSampleTest, 4},
    {"_Sorvane_WatchForks", (DL_FUNC)&_Sorvane_WatchForks, 0},
    {NULL, NULL, 0}};

RcppExport void R_init_Sorvane(DllInfo* dll) {
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}

#include "strict_fp_end.h"
