// The fitted laws of T over splits or assignments (method_families.h): the three-moment gamma
// (Pearson type III) and the chi-squared + gamma law of four moments (chisq_gamma.cpp), their
// p-values formed in logs far in the tail and never below the observed split's share.
#include "strict_fp.h"

#include "method_families.h"

#include <Rcpp.h>

#include <cfloat>
#include <cmath>

#include "auto_limits.h"
#include "sorvane.h"

namespace {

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

// The chi-squared + gamma p-value and its log; false where no such law has the moments or every
// split has the same statistic.
bool ChisqGammaTail(const TestDesign& d, double t, const std::array<double, 3>& m, double fourth,
                    Tail* out) {
  if (ConstantSplits(m[0], m[1])) return false;
  const double degrees = d.Degrees();
  const double p = ChisqGammaUpperTail(t, m[0], m[1], m[2], fourth, degrees);
  if (std::isnan(p)) return false;
  const double log_p = p >= AutoLimit(Limit::kUnderflowP)
                           ? std::log(p)
                           : ChisqGammaLogUpperTail(t, m[0], m[1], m[2], fourth, degrees);
  *out = Floored({p, log_p}, d.Count(), d.LogCount());
  return true;
}

}  // namespace

double FittedLawCost(const TestDesign& d) { return d.Pooled(); }

bool ConstantSplits(double mean, double variance) {
  // a true variance of one gap's term is never that small (0 or at least of the order of
  // 1 / N^2 times the squared mean): every split has the same statistic
  return variance <= AutoLimit(Limit::kConstantSplitTolerance) * DBL_EPSILON * mean * mean;
}

Tail GammaTail(const TestDesign& d, double t, const std::array<double, 3>& m) {
  if (ConstantSplits(m[0], m[1])) return {1.0, 0.0};
  const double p = Pearson3Tail(t, m[0], m[1], m[2], false);
  const double log_p = p >= AutoLimit(Limit::kUnderflowP)
                           ? std::log(p)
                           : Pearson3Tail(t, m[0], m[1], m[2], true);
  return Floored({p, log_p}, d.Count(), d.LogCount());
}

TakenMethod FittedLawRun(const TestDesign& d, double t, const std::array<double, 3>& m,
                         double fourth, Tail* out) {
  if (ChisqGammaTail(d, t, m, std::isnan(fourth) ? d.Fourth() : fourth, out)) {
    return TakenMethod::kChisqGamma;
  }
  *out = GammaTail(d, t, m);
  return TakenMethod::kGamma;
}

#include "strict_fp_end.h"
