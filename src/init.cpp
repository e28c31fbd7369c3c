// Registration and the .Call entry points. Each entry point has the shape Rcpp generates for an
// exported function, written out by hand so that the arguments are converted from the last to the
// first whatever order a compiler evaluates call arguments in.
#include "strict_fp.h"

#include <Rcpp.h>
#include <R_ext/Rdynload.h>

#include <climits>
#include <stdexcept>

#include "sorvane.h"
#include "tail_count.h"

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

SEXP EnterRandomScope(void*) {
  Rcpp::internal::enterRNGScope();
  return R_NilValue;
}

SEXP ExitRandomScope(void*) {
  Rcpp::internal::exitRNGScope();
  return R_NilValue;
}

SEXP IgnoreError(SEXP, void*) { return R_NilValue; }

// R's random-number state, taken up when the scope opens and written back when it closes.
// Either can fail in R (a locked or an active .Random.seed), with a long jump that must not
// leave from a destructor: on the way out of a successful call the scope is closed by Close(),
// under unwind protection, so that R's error unwinds this frame like any other; a scope still
// open when an exception unwinds is closed with R's errors caught, and the exception in flight
// is what the caller sees.
class RandomNumberScope {
 public:
  RandomNumberScope() { Rcpp::unwindProtect(EnterRandomScope, nullptr); }
  RandomNumberScope(const RandomNumberScope&) = delete;
  RandomNumberScope& operator=(const RandomNumberScope&) = delete;
  ~RandomNumberScope() {
    if (open_) R_tryCatchError(ExitRandomScope, nullptr, IgnoreError, nullptr);
  }
  void Close() {
    open_ = false;
    Rcpp::unwindProtect(ExitRandomScope, nullptr);
  }

 private:
  bool open_ = true;
};

}  // namespace

// Expects six finite doubles (checked in R): the statistic and the moments of PooledSums() with
// the fourth of SplitFourthMoment() and 1 degree of freedom, or those of the k-sample routines
// and k - 1. Other values give NA or meaningless numbers.
RcppExport SEXP _Sorvane_ChisqGammaUpperTail(SEXP tSEXP, SEXP meanSEXP, SEXP varianceSEXP,
                                             SEXP thirdSEXP, SEXP fourthSEXP, SEXP degreesSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  const double degrees = AsScalar<REALSXP>(degreesSEXP);
  const double fourth = AsScalar<REALSXP>(fourthSEXP);
  const double third = AsScalar<REALSXP>(thirdSEXP);
  const double variance = AsScalar<REALSXP>(varianceSEXP);
  const double mean = AsScalar<REALSXP>(meanSEXP);
  const double t = AsScalar<REALSXP>(tSEXP);
  rcpp_result_gen = Rcpp::wrap(ChisqGammaUpperTail(t, mean, variance, third, fourth, degrees));
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_ChisqGammaUpperTail does.
RcppExport SEXP _Sorvane_ChisqGammaLogUpperTail(SEXP tSEXP, SEXP meanSEXP, SEXP varianceSEXP,
                                                SEXP thirdSEXP, SEXP fourthSEXP,
                                                SEXP degreesSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  const double degrees = AsScalar<REALSXP>(degreesSEXP);
  const double fourth = AsScalar<REALSXP>(fourthSEXP);
  const double third = AsScalar<REALSXP>(thirdSEXP);
  const double variance = AsScalar<REALSXP>(varianceSEXP);
  const double mean = AsScalar<REALSXP>(meanSEXP);
  const double t = AsScalar<REALSXP>(tSEXP);
  rcpp_result_gen = Rcpp::wrap(ChisqGammaLogUpperTail(t, mean, variance, third, fourth, degrees));
  return rcpp_result_gen;
  END_RCPP
}

// Expects two double vectors of finite values, each of length at least 1 (checked in R); any
// other vectors are accepted and give meaningless counts. Draws no random numbers.
RcppExport SEXP _Sorvane_ExactSplitCount(SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::NumericVector y = AsSample(ySEXP);
  Rcpp::NumericVector x = AsSample(xSEXP);
  rcpp_result_gen = Rcpp::wrap(ExactSplitCount(x, y));
  return rcpp_result_gen;
  END_RCPP
}

// Expects a double vector of finite values and an integer vector of sample sizes, each at least
// 1, that add up to its length (checked in R). Sizes that are negative or do not add up are an
// error; other vectors give meaningless counts. Draws no random numbers.
RcppExport SEXP _Sorvane_KSampleExactCount(SEXP valuesSEXP, SEXP sizesSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::IntegerVector sizes = AsVectorOf<INTSXP>(sizesSEXP);
  Rcpp::NumericVector values = AsSample(valuesSEXP);
  rcpp_result_gen = Rcpp::wrap(KSampleExactCount(values, sizes));
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_KSampleExactCount does, with the same errors; gives NaN or meaningless
// numbers for other values. Draws no random numbers.
RcppExport SEXP _Sorvane_KSampleFourthMoment(SEXP valuesSEXP, SEXP sizesSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::IntegerVector sizes = AsVectorOf<INTSXP>(sizesSEXP);
  Rcpp::NumericVector values = AsSample(valuesSEXP);
  rcpp_result_gen = Rcpp::wrap(KSampleFourthMoment(values, sizes));
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_KSampleExactCount does; gives NaN or meaningless numbers for other
// values. Draws no random numbers.
RcppExport SEXP _Sorvane_KSamplePooledSums(SEXP valuesSEXP, SEXP sizesSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::IntegerVector sizes = AsVectorOf<INTSXP>(sizesSEXP);
  Rcpp::NumericVector values = AsSample(valuesSEXP);
  rcpp_result_gen = KSamplePooledSums(values, sizes);
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_KSampleExactCount does and a positive count B; B <= 0 gives 0. Seeds its
// sampler from R's generator.
RcppExport SEXP _Sorvane_KSampleRandomCount(SEXP valuesSEXP, SEXP sizesSEXP, SEXP BSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    const int B = AsScalar<INTSXP>(BSEXP);
    Rcpp::IntegerVector sizes = AsVectorOf<INTSXP>(sizesSEXP);
    Rcpp::NumericVector values = AsSample(valuesSEXP);
    rcpp_result_gen = Rcpp::wrap(KSampleRandomCount(values, sizes, B));
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_KSampleRandomCount does, with counts 0 < least <= most and a stop count
// (checked in R); most <= 0 gives c(0, 0). Seeds its sampler from R's generator.
RcppExport SEXP _Sorvane_KSampleSequentialCount(SEXP valuesSEXP, SEXP sizesSEXP, SEXP leastSEXP,
                                                SEXP mostSEXP, SEXP stopSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    const double stop = AsScalar<REALSXP>(stopSEXP);
    const int most = AsScalar<INTSXP>(mostSEXP);
    const int least = AsScalar<INTSXP>(leastSEXP);
    Rcpp::IntegerVector sizes = AsVectorOf<INTSXP>(sizesSEXP);
    Rcpp::NumericVector values = AsSample(valuesSEXP);
    rcpp_result_gen = KSampleSequentialCount(values, sizes, least, most, stop);
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_RandomSplitCount does, with counts 0 < least <= most and a stop count
// (checked in R); most <= 0 gives c(0, 0). Seeds its sampler from R's generator.
RcppExport SEXP _Sorvane_SequentialSplitCount(SEXP xSEXP, SEXP ySEXP, SEXP leastSEXP,
                                              SEXP mostSEXP, SEXP stopSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    const double stop = AsScalar<REALSXP>(stopSEXP);
    const int most = AsScalar<INTSXP>(mostSEXP);
    const int least = AsScalar<INTSXP>(leastSEXP);
    Rcpp::NumericVector y = AsSample(ySEXP);
    Rcpp::NumericVector x = AsSample(xSEXP);
    rcpp_result_gen = SequentialSplitCount(x, y, least, most, stop);
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_PooledSums does; gives NaN or meaningless numbers for other vectors.
// Draws no random numbers.
RcppExport SEXP _Sorvane_SplitFourthMoment(SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::NumericVector y = AsSample(ySEXP);
  Rcpp::NumericVector x = AsSample(xSEXP);
  rcpp_result_gen = Rcpp::wrap(SplitFourthMoment(x, y));
  return rcpp_result_gen;
  END_RCPP
}

// Expects two double vectors of finite values, each of length at least 1 (checked in R); any
// other vectors are accepted and give NaN or meaningless numbers. Draws no random numbers.
RcppExport SEXP _Sorvane_PooledSums(SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::NumericVector y = AsSample(ySEXP);
  Rcpp::NumericVector x = AsSample(xSEXP);
  rcpp_result_gen = PooledSums(x, y);
  return rcpp_result_gen;
  END_RCPP
}

// Expects two double vectors of finite values, each of length at least 1, and a positive count
// B (checked in R); any other vectors are accepted and give meaningless counts, and B <= 0 gives
// 0. Seeds its sampler from R's generator.
RcppExport SEXP _Sorvane_RandomSplitCount(SEXP xSEXP, SEXP ySEXP, SEXP BSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    const int B = AsScalar<INTSXP>(BSEXP);
    Rcpp::NumericVector y = AsSample(ySEXP);
    Rcpp::NumericVector x = AsSample(xSEXP);
    rcpp_result_gen = Rcpp::wrap(RandomSplitCount(x, y, B));
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

// Expects two double matrices with the same number of rows and flags (checked in R); other
// values in them give NaN or meaningless numbers. Draws no random numbers.
RcppExport SEXP _Sorvane_RowsPooledSums(SEXP xSEXP, SEXP ySEXP, SEXP na_rmSEXP, SEXP fourthSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  const bool fourth = AsScalar<LGLSXP>(fourthSEXP);
  const bool na_rm = AsScalar<LGLSXP>(na_rmSEXP);
  Rcpp::NumericMatrix y(AsVectorOf<REALSXP>(ySEXP));
  Rcpp::NumericMatrix x(AsVectorOf<REALSXP>(xSEXP));
  rcpp_result_gen = RowsPooledSums(x, y, na_rm, fourth);
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_RowsPooledSums does, row numbers, a positive count B and whole numbers
// seed and first_row below 2^53 (checked in R); rows out of range are skipped (NA). Draws no
// random numbers from R: each row's sampler is seeded from `seed` and its index.
RcppExport SEXP _Sorvane_RowsRandomSplitCounts(SEXP xSEXP, SEXP ySEXP, SEXP na_rmSEXP,
                                               SEXP whichSEXP, SEXP BSEXP, SEXP seedSEXP,
                                               SEXP first_rowSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  const double first_row = AsScalar<REALSXP>(first_rowSEXP);
  const double seed = AsScalar<REALSXP>(seedSEXP);
  const int B = AsScalar<INTSXP>(BSEXP);
  Rcpp::IntegerVector which = AsVectorOf<INTSXP>(whichSEXP);
  const bool na_rm = AsScalar<LGLSXP>(na_rmSEXP);
  Rcpp::NumericMatrix y(AsVectorOf<REALSXP>(ySEXP));
  Rcpp::NumericMatrix x(AsVectorOf<REALSXP>(xSEXP));
  rcpp_result_gen = RowsRandomSplitCounts(x, y, na_rm, which, B, seed, first_row);
  return rcpp_result_gen;
  END_RCPP
}

// The sampler's draws for the tests (sorvane.h); SamplerBelow and SamplerSplits draw from R's
// generator.
RcppExport SEXP _Sorvane_SamplerSteps(SEXP stateSEXP, SEXP jumpsSEXP, SEXP countSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  const int count = AsScalar<INTSXP>(countSEXP);
  const int jumps = AsScalar<INTSXP>(jumpsSEXP);
  Rcpp::CharacterVector state(stateSEXP);
  rcpp_result_gen = SamplerSteps(state, jumps, count);
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_ExactSplitCount does and a budget of work (a double); draws no random
// numbers.
RcppExport SEXP _Sorvane_TailSplitCount(SEXP xSEXP, SEXP ySEXP, SEXP budgetSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  const double budget = AsScalar<REALSXP>(budgetSEXP);
  Rcpp::NumericVector y = AsSample(ySEXP);
  Rcpp::NumericVector x = AsSample(xSEXP);
  rcpp_result_gen = TailSplitCount(x, y, budget);
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_KSampleExactCount does and a budget of work (a double); draws no random
// numbers.
RcppExport SEXP _Sorvane_KSampleTailCount(SEXP valuesSEXP, SEXP sizesSEXP, SEXP budgetSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  const double budget = AsScalar<REALSXP>(budgetSEXP);
  Rcpp::IntegerVector sizes = AsVectorOf<INTSXP>(sizesSEXP);
  Rcpp::NumericVector values = AsSample(valuesSEXP);
  rcpp_result_gen = KSampleTailCount(values, sizes, budget);
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_ExactSplitCount does, a budget of cells, a target relative standard
// error and a least number of draws (doubles); seeds its sampler from R's generator.
RcppExport SEXP _Sorvane_ExchangeTailEstimate(SEXP xSEXP, SEXP ySEXP, SEXP budgetSEXP,
                                              SEXP targetSEXP, SEXP leastSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    const double least = AsScalar<REALSXP>(leastSEXP);
    const double target = AsScalar<REALSXP>(targetSEXP);
    const double budget = AsScalar<REALSXP>(budgetSEXP);
    Rcpp::NumericVector y = AsSample(ySEXP);
    Rcpp::NumericVector x = AsSample(xSEXP);
    rcpp_result_gen = ExchangeTailEstimate(x, y, budget, target, least);
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _Sorvane_SamplerBelow(SEXP boundSEXP, SEXP countSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    const int count = AsScalar<INTSXP>(countSEXP);
    const double bound = AsScalar<REALSXP>(boundSEXP);
    rcpp_result_gen = SamplerBelow(bound, count);
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _Sorvane_SamplerSplits(SEXP nSEXP, SEXP kSEXP, SEXP BSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  RandomNumberScope random_scope;
  {
    const int B = AsScalar<INTSXP>(BSEXP);
    const int k = AsScalar<INTSXP>(kSEXP);
    const int n = AsScalar<INTSXP>(nSEXP);
    rcpp_result_gen = SamplerSplits(n, k, B);
  }
  random_scope.Close();
  return rcpp_result_gen;
  END_RCPP
}

// Expects what _Sorvane_ExactSplitCount does; draws no random numbers.
RcppExport SEXP _Sorvane_EverySplitAtLeast(SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::NumericVector y = AsSample(ySEXP);
  Rcpp::NumericVector x = AsSample(xSEXP);
  rcpp_result_gen = Rcpp::wrap(EverySplitAtLeast(x, y));
  return rcpp_result_gen;
  END_RCPP
}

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
    {"_Sorvane_ChisqGammaLogUpperTail", (DL_FUNC)&_Sorvane_ChisqGammaLogUpperTail, 6},
    {"_Sorvane_ChisqGammaUpperTail", (DL_FUNC)&_Sorvane_ChisqGammaUpperTail, 6},
    {"_Sorvane_EverySplitAtLeast", (DL_FUNC)&_Sorvane_EverySplitAtLeast, 2},
    {"_Sorvane_ExactSplitCount", (DL_FUNC)&_Sorvane_ExactSplitCount, 2},
    {"_Sorvane_ExchangeTailEstimate", (DL_FUNC)&_Sorvane_ExchangeTailEstimate, 5},
    {"_Sorvane_KSampleExactCount", (DL_FUNC)&_Sorvane_KSampleExactCount, 2},
    {"_Sorvane_KSampleFourthMoment", (DL_FUNC)&_Sorvane_KSampleFourthMoment, 2},
    {"_Sorvane_KSamplePooledSums", (DL_FUNC)&_Sorvane_KSamplePooledSums, 2},
    {"_Sorvane_KSampleRandomCount", (DL_FUNC)&_Sorvane_KSampleRandomCount, 3},
    {"_Sorvane_KSampleSequentialCount", (DL_FUNC)&_Sorvane_KSampleSequentialCount, 5},
    {"_Sorvane_KSampleTailCount", (DL_FUNC)&_Sorvane_KSampleTailCount, 3},
    {"_Sorvane_PooledSums", (DL_FUNC)&_Sorvane_PooledSums, 2},
    {"_Sorvane_RandomSplitCount", (DL_FUNC)&_Sorvane_RandomSplitCount, 3},
    {"_Sorvane_RowsPooledSums", (DL_FUNC)&_Sorvane_RowsPooledSums, 4},
    {"_Sorvane_RowsRandomSplitCounts", (DL_FUNC)&_Sorvane_RowsRandomSplitCounts, 7},
    {"_Sorvane_SamplerBelow", (DL_FUNC)&_Sorvane_SamplerBelow, 2},
    {"_Sorvane_SamplerSplits", (DL_FUNC)&_Sorvane_SamplerSplits, 3},
    {"_Sorvane_SamplerSteps", (DL_FUNC)&_Sorvane_SamplerSteps, 3},
    {"_Sorvane_SequentialSplitCount", (DL_FUNC)&_Sorvane_SequentialSplitCount, 5},
    {"_Sorvane_SplitFourthMoment", (DL_FUNC)&_Sorvane_SplitFourthMoment, 2},
    {"_Sorvane_TailSplitCount", (DL_FUNC)&_Sorvane_TailSplitCount, 3},
    {"_Sorvane_TestStatExpectation", (DL_FUNC)&_Sorvane_TestStatExpectation, 2},
    {"_Sorvane_TestStatMoment3", (DL_FUNC)&_Sorvane_TestStatMoment3, 4},
    {"_Sorvane_TestStatVariance", (DL_FUNC)&_Sorvane_TestStatVariance, 4},
    {NULL, NULL, 0}};

RcppExport void R_init_Sorvane(DllInfo* dll) {
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}

#include "strict_fp_end.h"
