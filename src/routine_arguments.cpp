// The checks of the registered routines' arguments: types and lengths are the conversions'
// (init.cpp), everything else is checked here, before a routine does any work, so that a value
// the R functions would refuse is refused by the routine too, with the package's error, and never
// reaches a cast, an index or an allocation it would break.
#include "strict_fp.h"

#include "routine_arguments.h"
#include "split_passes.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// How a value is named in a message, as R prints it: 2.5, NaN, NA, Inf.
std::string Described(double value) {
  if (R_IsNA(value)) return "NA";
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  return tfm::format("%.15g", value);
}

std::string Described(int value) {
  return value == NA_INTEGER ? "NA" : std::to_string(value);
}

[[noreturn]] void Refuse(const std::string& message) { throw sorvane_error_argument(message); }

template <typename T>
[[noreturn]] void RefuseValue(const char* name, const char* what, T value) {
  Refuse(tfm::format("`%s` must be %s, not %s.", name, what, Described(value)));
}

// low <= value <= high (NaN is neither).
void RequireNumber(const char* name, double value, double low, double high, const char* what) {
  if (!(value >= low && value <= high)) RefuseValue(name, what, value);
}

void RequireWholeNumber(const char* name, double value, double low, double high,
                        const char* what) {
  if (!(value >= low && value <= high && value == std::floor(value))) {
    RefuseValue(name, what, value);
  }
}

// low <= value <= high, R's NA (the most negative int) below every low but INT_MIN.
void RequireInteger(const char* name, int value, int low, int high, const char* what) {
  if (value == NA_INTEGER || value < low || value > high) RefuseValue(name, what, value);
}

void RequireFlag(const char* name, int value) {
  if (value == NA_LOGICAL) Refuse(tfm::format("`%s` must be TRUE or FALSE, not NA.", name));
}

// A sample: at least one value, every one finite.
void RequireSample(const char* name, const Rcpp::NumericVector& x) {
  if (x.size() == 0) Refuse(tfm::format("`%s` must hold at least one value.", name));
  for (R_xlen_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i])) {
      Refuse(tfm::format("`%s` must hold finite values only; element %d is %s.", name,
                         static_cast<long long>(i + 1), Described(x[i])));
    }
  }
}

// A law of the one-sample test: a family's code (1 to 10, one_sample_statistic.cpp) with two
// parameters that the family takes (a scale, shape or degrees of freedom positive, a uniform's
// ends in order), as R's distribution functions would otherwise warn, from any thread; its
// breakpoints finite and sorted, at least one; its support two ends in order.
void RequireOneSampleLaw(int family, const Rcpp::NumericVector& params,
                         const Rcpp::NumericVector& breaks, const Rcpp::NumericVector& support) {
  RequireInteger("family", family, 1, 10, "a family's code from 1 to 10");
  if (params.size() != 2) {
    Refuse(tfm::format("`params` must hold two values, not %d.", static_cast<long long>(params.size())));
  }
  RequireNumber("params[1]", params[0], -DBL_MAX, DBL_MAX, "a finite number");
  RequireNumber("params[2]", params[1], -DBL_MAX, DBL_MAX, "a finite number");
  // the positive parameters of each family: (first, second), by code
  constexpr bool positive[10][2] = {{false, true}, {false, true}, {true, false}, {true, true},
                                    {true, true},  {false, true}, {false, false}, {true, false},
                                    {true, true},  {true, false}};
  for (int j = 0; j < 2; ++j) {
    if (positive[family - 1][j] && !(params[j] > 0)) {
      Refuse(tfm::format("`params[%d]` must be positive for family %d, not %s.", j + 1, family,
                         Described(params[j])));
    }
  }
  if (family == 7 && !(params[0] < params[1])) {
    Refuse("`params` must be the ends of a uniform law in increasing order.");
  }
  RequireSample("breaks", breaks);
  for (R_xlen_t i = 1; i < breaks.size(); ++i) {
    if (breaks[i] < breaks[i - 1]) Refuse("`breaks` must be sorted in increasing order.");
  }
  if (support.size() != 2 || std::isnan(support[0]) || std::isnan(support[1]) ||
      !(support[0] <= support[1])) {
    Refuse("`support` must be the two ends of the law's support, in order.");
  }
}

// The grid of a share over paths: its width is the mean over bins_per_mean, so that at most 2^20
// points to the mean keep it, and every gap's term in grid widths, a positive finite number; at
// most 2^24 grid points.
void RequirePathGrid(double bins_per_mean, int most_bins) {
  RequireNumber("bins_per_mean", bins_per_mean, 0x1p-20, 0x1p20,
                "a number from 2^-20 to 2^20");
  RequireInteger("most_bins", most_bins, 2, 1 << 24, "a whole number from 2 to 2^24");
}

// The codes of the tests' methods: 1 auto, 2 gamma, 3 exact, 4 permutation.
void RequireMethod(int method) {
  RequireInteger("method", method, 1, 4,
                 "a method code from 1 to 4 (auto, gamma, exact, permutation)");
}

// A budget of work: any number of at least 0 (Inf for none), not NaN.
void RequireBudget(double budget) {
  RequireNumber("budget", budget, 0, INFINITY, "a number of at least 0");
}

// The counts of sequential draws: 0 <= least <= most and a stop count of at least 0.
void RequireSequential(int least, int most, double stop) {
  RequireInteger("least", least, 0, INT_MAX, "a whole number of at least 0");
  if (most == NA_INTEGER || most < least) {
    Refuse(tfm::format("`most` must be a whole number of at least `least` (%d), not %s.", least,
                       Described(most)));
  }
  RequireNumber("stop", stop, 0, INFINITY, "a number of at least 0");
}

// Integers up to 2^53 are exact in a double: the seed of the rows' streams and their indices.
constexpr double kExactIntegers = 9007199254740992.0;

// The seed of the rows' streams and the index of the first row, whose last row is below 2^53.
void RequireRowStreams(double seed, double first_row, R_xlen_t rows) {
  RequireWholeNumber("seed", seed, 0, kExactIntegers - 1, "a whole number from 0 to 2^53 - 1");
  RequireWholeNumber("first_row", first_row, 1, kExactIntegers - static_cast<double>(rows),
                     "a whole number from 1 whose last row (first_row + rows - 1) is below 2^53");
}

// A matrix of one variable per row whose values are finite, or missing (NA, NaN) where `na_rm`.
void RequireRowValues(const char* name, const Rcpp::NumericMatrix& values, int na_rm) {
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    const double value = values[i];
    if (std::isfinite(value) || (na_rm && std::isnan(value))) continue;
    Refuse(tfm::format("`%s` must hold finite values only%s; row %d has %s.", name,
                       na_rm ? " or missing ones" : "", static_cast<long long>(i % values.nrow() + 1),
                       Described(value)));
  }
}

// Two matrices of one variable per row: the same number of rows, at most kMostPooledValues
// columns together, and values that are finite, or missing (NA, NaN) where `na_rm`.
void RequireRowMatrices(const Rcpp::NumericMatrix& x, const Rcpp::NumericMatrix& y, int na_rm) {
  RequireFlag("na_rm", na_rm);
  if (x.nrow() != y.nrow()) {
    Refuse(tfm::format("`x` and `y` must have the same number of rows; `x` has %d, `y` has %d.",
                       x.nrow(), y.nrow()));
  }
  const long long columns = static_cast<long long>(x.ncol()) + y.ncol();
  if (columns > kMostPooledValues) {
    Refuse(tfm::format("`x` and `y` have %d columns together; at most %d are supported.",
                       columns, kMostPooledValues));
  }
  RequireRowValues("x", x, na_rm);
  RequireRowValues("y", y, na_rm);
}

}  // namespace

void CheckPooledValues(long long total) {
  if (total > kMostPooledValues) {
    Refuse(tfm::format("The samples hold %d values together; at most %d are supported.", total,
                       kMostPooledValues));
  }
}

void CheckChisqGamma(double t, double mean, double variance, double third, double fourth,
                     double degrees) {
  // NaN stands for a moment not known, which no law has: the tail is NA
  const char* const names[] = {"t", "mean", "variance", "third", "fourth"};
  const double values[] = {t, mean, variance, third, fourth};
  for (int i = 0; i < 5; ++i) {
    if (std::isinf(values[i])) RefuseValue(names[i], "a finite number or NaN", values[i]);
  }
  RequireWholeNumber("degrees", degrees, 1, INT_MAX, "a whole number of at least 1");
}

void CheckTwoSamples(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y) {
  RequireSample("x", x);
  RequireSample("y", y);
}

void CheckTailSplitCount(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                         double budget) {
  CheckTwoSamples(x, y);
  RequireBudget(budget);
}

void CheckPathTailShare(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                        double bins_per_mean, int most_bins, double means) {
  CheckTwoSamples(x, y);
  RequirePathGrid(bins_per_mean, most_bins);
  // the grid of every state: most_bins + 2 places for each of the p + 1 states, twice
  const double cells = (static_cast<double>(x.size()) + 1) * (most_bins + 2.0);
  if (cells > 0x1p26) {
    Refuse(tfm::format(
        "`most_bins` = %d grid points for the %d values of `x` take %.0f cells; at most 2^26 "
        "are supported.",
        most_bins, static_cast<long long>(x.size()), cells));
  }
  if (!std::isnan(means)) {
    RequireNumber("means", means, 0, 0x1p20, "NaN (the observed statistic) or a number from 0 to 2^20");
  }
}

void CheckTwoSampleTest(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y, int method,
                        int B) {
  CheckTwoSamples(x, y);
  RequireMethod(method);
  RequireInteger("B", B, 1, INT_MAX, "a whole number of at least 1");
}

void CheckRandomSplitCount(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y, int B) {
  CheckTwoSamples(x, y);
  RequireInteger("B", B, 0, INT_MAX, "a whole number of at least 0");
}

void CheckSequentialSplitCount(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                               int least, int most, double stop) {
  CheckTwoSamples(x, y);
  RequireSequential(least, most, stop);
}

void CheckExchangeTailEstimate(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                               double budget, double target, double deep_target, double least) {
  CheckTwoSamples(x, y);
  // a finite budget: the draws go on until it is spent or the target is met
  RequireNumber("budget", budget, 0, 0x1p53, "a number from 0 to 2^53");
  RequireNumber("target", target, DBL_MIN, INFINITY, "a positive number");
  RequireNumber("deep_target", deep_target, DBL_MIN, INFINITY, "a positive number");
  RequireNumber("least", least, 0, 0x1p53, "a number from 0 to 2^53");
}

void CheckKSamples(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes) {
  RequireSample("values", values);
  if (sizes.size() == 0) Refuse("`sizes` must hold at least one sample size.");
  long long total = 0;
  for (R_xlen_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] == NA_INTEGER || sizes[i] < 1) {
      Refuse(tfm::format("`sizes` must hold whole numbers of at least 1; element %d is %s.",
                         static_cast<long long>(i + 1), Described(sizes[i])));
    }
    total += sizes[i];
  }
  if (total != values.size()) {
    Refuse(tfm::format("`sizes` must add up to the %d values of `values`, not %d.",
                       static_cast<long long>(values.size()), total));
  }
}

void CheckKSampleTest(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                      int method, int B) {
  CheckKSamples(values, sizes);
  RequireMethod(method);
  RequireInteger("B", B, 1, INT_MAX, "a whole number of at least 1");
}

void CheckKSampleRandomCount(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                             int B) {
  CheckKSamples(values, sizes);
  RequireInteger("B", B, 0, INT_MAX, "a whole number of at least 0");
}

void CheckKSampleSequentialCount(const Rcpp::NumericVector& values,
                                 const Rcpp::IntegerVector& sizes, int least, int most,
                                 double stop) {
  CheckKSamples(values, sizes);
  RequireSequential(least, most, stop);
}

void CheckKSamplePathTailShare(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                               double bins_per_mean, int most_bins, double means) {
  CheckKSamples(values, sizes);
  RequirePathGrid(bins_per_mean, most_bins);
  // the states are indexed, and the grids of the widest step held twice
  const double step = KSamplePathStepStates(Rcpp::as<std::vector<int>>(sizes));
  if (std::isinf(step)) {
    Refuse("`sizes` give more than 2^22 vectors of counts; at most 2^22 are supported.");
  }
  const double cells = step * (most_bins + 2.0);
  if (cells > 0x1p26) {
    Refuse(tfm::format(
        "`most_bins` = %d grid points for the %.0f states of a step of `sizes` take %.0f cells; "
        "at most 2^26 are supported.",
        most_bins, step, cells));
  }
  if (!std::isnan(means)) {
    RequireNumber("means", means, 0, 0x1p20, "NaN (the observed statistic) or a number from 0 to 2^20");
  }
}

void CheckKSampleTailCount(const Rcpp::NumericVector& values, const Rcpp::IntegerVector& sizes,
                           double budget) {
  CheckKSamples(values, sizes);
  RequireBudget(budget);
}

void CheckRowsPooledSums(const Rcpp::NumericMatrix& x, const Rcpp::NumericMatrix& y, int na_rm,
                         int fourth) {
  RequireRowMatrices(x, y, na_rm);
  RequireFlag("fourth", fourth);
}

void CheckRowsRandomSplitCounts(const Rcpp::NumericMatrix& x, const Rcpp::NumericMatrix& y,
                                int na_rm, const Rcpp::IntegerVector& which, int B, double seed,
                                double first_row) {
  RequireRowMatrices(x, y, na_rm);
  // rows out of range are skipped; NA is no row
  for (R_xlen_t r = 0; r < which.size(); ++r) {
    if (which[r] == NA_INTEGER) {
      Refuse(tfm::format("`which` must hold row numbers, not NA (element %d).",
                         static_cast<long long>(r + 1)));
    }
  }
  RequireInteger("B", B, 0, INT_MAX, "a whole number of at least 0");
  RequireRowStreams(seed, first_row, x.nrow());
}

void CheckRowsTest(const Rcpp::NumericMatrix& x, const Rcpp::NumericMatrix& y, int na_rm,
                   int method, int B, double seed, double first_row) {
  RequireRowMatrices(x, y, na_rm);
  // no row enumerates all splits
  if (method != 1 && method != 2 && method != 4) {
    RefuseValue("method", "a method code of 1, 2 or 4 (auto, gamma, permutation)", method);
  }
  RequireInteger("B", B, 1, INT_MAX, "a whole number of at least 1");
  // NaN: one draw of R's generator where some row draws
  RequireRowStreams(std::isnan(seed) ? 0.0 : seed, first_row, x.nrow());
}

void CheckKSampleRowsTest(const Rcpp::NumericMatrix& x, const Rcpp::IntegerVector& group, int k,
                          int na_rm, int method, int B, double seed, double first_row) {
  RequireFlag("na_rm", na_rm);
  RequireRowValues("x", x, na_rm);
  if (group.size() != x.ncol()) {
    Refuse(tfm::format("`group` must give a group for each of the %d columns of `x`, not %d.",
                       static_cast<long long>(x.ncol()), static_cast<long long>(group.size())));
  }
  RequireInteger("k", k, 2, std::max(2, x.ncol()), "a number of groups from 2 to the columns");
  for (R_xlen_t j = 0; j < group.size(); ++j) {
    if (group[j] >= 1 && group[j] <= k) continue;
    Refuse(tfm::format("`group` must hold codes from 1 to k = %d; column %d has %s.", k,
                       static_cast<long long>(j + 1), Described(group[j])));
  }
  if (method != 1 && method != 2 && method != 4) {
    RefuseValue("method", "a method code of 1, 2 or 4 (auto, gamma, permutation)", method);
  }
  RequireInteger("B", B, 1, INT_MAX, "a whole number of at least 1");
  RequireRowStreams(std::isnan(seed) ? 0.0 : seed, first_row, x.nrow());
}

void CheckLimitLogTails(double q, const Rcpp::NumericVector& values, double rest) {
  RequireNumber("q", q, -DBL_MAX, DBL_MAX, "a finite number");
  RequireNumber("rest", rest, -DBL_MAX, DBL_MAX, "a finite number");
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    if (!(values[i] > 0 && values[i] <= DBL_MAX)) {
      Refuse(tfm::format("`values` must hold positive finite weights; element %d is %s.",
                         static_cast<long long>(i + 1), Described(values[i])));
    }
  }
}

void CheckOneSampleStatistic(const Rcpp::NumericVector& x, int family,
                             const Rcpp::NumericVector& params, const Rcpp::NumericVector& breaks,
                             const Rcpp::NumericVector& support) {
  RequireSample("x", x);
  RequireOneSampleLaw(family, params, breaks, support);
}

void CheckOneSampleSimulation(int n, int family, const Rcpp::NumericVector& params,
                              const Rcpp::NumericVector& breaks,
                              const Rcpp::NumericVector& support, double statistic, double B,
                              double stop) {
  RequireInteger("n", n, 1, INT_MAX, "a whole number of at least 1");
  RequireOneSampleLaw(family, params, breaks, support);
  RequireNumber("statistic", statistic, 0, DBL_MAX, "a finite number of at least 0");
  RequireWholeNumber("B", B, 1, INT_MAX, "a whole number from 1 to 2^31 - 1");
  RequireNumber("stop", stop, 0, INFINITY, "a number of at least 0");
}

void CheckSamplerSteps(const Rcpp::CharacterVector& state, int jumps, int count) {
  if (state.size() != 4) {
    Refuse(tfm::format("`state` must hold four hexadecimal words, not %d strings.",
                       static_cast<long long>(state.size())));
  }
  bool zero = true;
  for (R_xlen_t i = 0; i < 4; ++i) {
    const SEXP element = STRING_ELT(state, i);
    const std::string word = element == NA_STRING ? "" : CHAR(element);
    if (word.empty() || word.size() > 16 ||
        word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      Refuse(tfm::format("`state` must hold words of 1 to 16 hexadecimal digits; element %d is "
                         "not one.", static_cast<long long>(i + 1)));
    }
    zero = zero && word.find_first_not_of('0') == std::string::npos;
  }
  if (zero) Refuse("`state` must not be all zero: the sampler would draw zeros for good.");
  RequireInteger("jumps", jumps, 0, INT_MAX, "a whole number of at least 0");
  // five strings a row
  RequireInteger("count", count, 0, INT_MAX / 5, "a whole number from 0 to (2^31 - 1) / 5");
}

void CheckSamplerBelow(double bound, int count) {
  RequireWholeNumber("bound", bound, 1, 4294967295.0, "a whole number from 1 to 2^32 - 1");
  RequireInteger("count", count, 0, INT_MAX, "a whole number of at least 0");
}

void CheckSamplerSplits(int n, int k, int B) {
  // a draw shuffles k of n >= 1 positions: n = 0 has no draws to size the blocks by
  RequireInteger("n", n, 1, INT_MAX, "a whole number of at least 1");
  if (k == NA_INTEGER || k < 0 || k > n) {
    Refuse(tfm::format("`k` must be a whole number from 0 to `n` (%d), not %s.", n, Described(k)));
  }
  RequireInteger("B", B, 0, INT_MAX, "a whole number of at least 0");
  const double cells = static_cast<double>(k) * B;
  if (cells > INT_MAX) {
    Refuse(tfm::format("`k` x `B` = %.0f positions; at most %d are supported.", cells, INT_MAX));
  }
}

#include "strict_fp_end.h"
